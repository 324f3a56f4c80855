#pragma once
// Dialogs built from our own templates (control id, kind, text, rectangle
// in dialog units). A model holds every control's state (text, value, range,
// list items, enabled, shown) and the handlers the dialog's code gives by
// control id; the host builds widgets from the template, shows the model's
// state and turns the user's actions into the model's events. Tests drive a
// model without widgets through the same events.
//
// A tabbed dialog holds pages: child dialogs of their own template and
// model, laid at a pixel offset inside it, of which the dialog's code shows
// one at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Rect.h"

namespace plat {

class Window;

enum class ControlKind {
    Button,
    DefaultButton,
    Static,
    Edit,
    Bitmap,
    GroupBox,
    CheckBox,
    RadioButton,
    Slider,
    ListBox,
    ComboBox,
    Tab,
    // A control the dialog's code paints itself.
    Custom,
};

struct DialogControl {
    int32_t id = -1;
    ControlKind kind = ControlKind::Static;
    std::string text;  // UTF-8; for a bitmap, the resource name
    int32_t x = 0, y = 0, width = 0, height = 0;  // dialog units
    bool readOnly = false;
    bool multiLine = false;
    bool autoScroll = false;
    // Created hidden, or disabled.
    bool hidden = false;
    bool disabled = false;
    // A radio button that begins a group: the radio buttons that follow,
    // up to the next one that begins a group, are its group.
    bool groupStart = false;
};

struct DialogTemplate {
    int32_t id = 0;
    std::string caption;
    std::string fontFace;
    int32_t pointSize = 9;
    int32_t width = 0, height = 0;  // dialog units
    std::vector<DialogControl> controls;

    const DialogControl* Find(int32_t controlId) const;
};

// Reads our template text:
//   DIALOG <id> <width> <height>
//   CAPTION "<text>"
//   FONT <points> "<face>"
//   <KIND> <id> <x> <y> <w> <h> "<text>" [READONLY] [MULTILINE] [AUTOSCROLL]
//                                        [HIDDEN] [DISABLED] [GROUP]
// KIND is one of PUSHBUTTON DEFPUSHBUTTON LTEXT EDITTEXT BITMAP GROUPBOX
// CHECKBOX RADIOBUTTON SLIDER LISTBOX COMBOBOX TAB CUSTOM. Lines starting
// with '#' are comments. False on a malformed line.
bool ParseDialogTemplate(std::string_view text, DialogTemplate& out);
// The embedded resource of that name parsed; an empty template (id 0) when
// it is missing or malformed.
DialogTemplate LoadDialogTemplate(const std::string& resourceName);

// What a slider reports: its thumb moving, and the end of a move (the thumb
// let go, or a key or a click on the track done).
enum class ScrollCode { Track, EndTrack };

// A font for painting: a family (UTF-8), a height in pixels, a weight (400
// regular, 700 bold).
struct CanvasFont {
    std::string face;
    int32_t pixelHeight = 16;
    int32_t weight = 400;
};

// Where a custom control paints. Colours are 0x00BBGGRR.
class DialogCanvas {
public:
    virtual ~DialogCanvas() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void FillRect(const Rect& r, uint32_t colour) = 0;
    // Later drawing stays inside r; an empty rectangle lifts the clip.
    virtual void SetClip(const Rect& r) = 0;
    // Text with its cell's top-left corner at (x, y), no background.
    virtual void DrawText(int32_t x, int32_t y, const std::string& utf8, const CanvasFont& font, uint32_t colour) = 0;
    virtual int32_t TextWidth(const std::string& utf8, const CanvasFont& font) = 0;
};

// The state and the events of a running dialog.
class DialogModel {
public:
    using Handler = std::function<void(DialogModel&)>;
    using ScrollHandler = std::function<void(DialogModel&, int32_t id, ScrollCode code)>;
    using PaintHandler = std::function<void(DialogCanvas&)>;

    struct ControlState {
        std::string text;
        bool textSet = false;  // the text replaces the template's
        int32_t value = 0;     // check, radio: 0/1; slider: position; combo, tab: selection (-1 none)
        int32_t minimum = 0, maximum = 100;
        std::vector<std::string> items;
        bool enabled = true, shown = true;
        int32_t paints = 0;  // repaints asked for
    };
    // A child dialog inside this one, its top-left corner at (x, y) pixels.
    struct Page {
        const DialogTemplate* tmpl = nullptr;
        DialogModel* model = nullptr;
        int32_t x = 0, y = 0;
    };

    // The template's kinds, radio groups and start states (hidden, disabled)
    // taken for the controls the model does not hold yet. The host does it
    // before the dialog's initialisation.
    void Attach(const DialogTemplate& tmpl);

    void SetText(int32_t id, std::string text);
    std::string Text(int32_t id) const;
    void SetValue(int32_t id, int32_t v);
    int32_t Value(int32_t id) const;
    // A slider's range; its position is kept inside it.
    void SetRange(int32_t id, int32_t minimum, int32_t maximum);
    void SetItems(int32_t id, std::vector<std::string> items);
    const std::vector<std::string>& Items(int32_t id) const;
    void Enable(int32_t id, bool enabled);
    bool Enabled(int32_t id) const;
    void Show(int32_t id, bool shown);
    bool Shown(int32_t id) const;
    // The control is to be painted again.
    void Invalidate(int32_t id) { Control(id).paints++; }
    const ControlState* Find(int32_t id) const;

    void OnClick(int32_t id, Handler h) { clickHandlers_[id] = std::move(h); }
    // Every slider's moves (as one window message serves them all).
    void OnScroll(ScrollHandler h) { scrollHandler_ = std::move(h); }
    // A combo box's choice, a tab's selection.
    void OnSelect(int32_t id, Handler h) { selectHandlers_[id] = std::move(h); }
    void OnPaint(int32_t id, PaintHandler h) { paintHandlers_[id] = std::move(h); }
    bool Paints(int32_t id) const { return paintHandlers_.count(id) != 0; }

    // The user's actions. A click toggles a check box, chooses a radio
    // button in its group, then runs the handler; without one, OK (1) and
    // Cancel (2) end the dialog with their id. A scroll puts the slider at
    // the position (inside its range) and reports it. A selection chooses
    // item index of a combo box or tab.
    void Click(int32_t id);
    void Scroll(int32_t id, int32_t position, ScrollCode code);
    void Select(int32_t id, int32_t index);
    void Paint(int32_t id, DialogCanvas& canvas) const;

    void End(int32_t result)
    {
        endResult = result;
        ended = true;
    }

    // Pages: added by the dialog's initialisation; each page is shown or
    // hidden as a whole.
    void AddPage(const DialogTemplate& tmpl, DialogModel& model, int32_t x, int32_t y);
    const std::vector<Page>& Pages() const { return pages_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return visible_; }

    Handler onInit;
    int32_t endResult = 0;
    bool ended = false;

    // The texts the dialog set, by control id (the About dialog's tests read
    // them).
    std::map<int32_t, std::string> Texts() const;

private:
    ControlState& Control(int32_t id) { return controls_[id]; }

    std::map<int32_t, ControlState> controls_;
    std::map<int32_t, ControlKind> kinds_;
    // Radio button id -> its group's ids.
    std::map<int32_t, std::vector<int32_t>> radioGroups_;
    std::map<int32_t, Handler> clickHandlers_;
    std::map<int32_t, Handler> selectHandlers_;
    std::map<int32_t, PaintHandler> paintHandlers_;
    ScrollHandler scrollHandler_;
    std::vector<Page> pages_;
    bool visible_ = true;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Runs the dialog modally on the owner; returns the end result.
    virtual int32_t RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model) = 0;
    // The system's colour chooser, starting at colour with the 16 custom
    // colours; true (and the colour chosen) on OK.
    virtual bool ChooseColour(Window* owner, uint32_t& colour, std::array<uint32_t, 16>& custom) = 0;
};

void InstallDialogHost(DialogHost* host);
// The host in use; null when none is installed.
DialogHost* CurrentDialogHost();
// Installs the toolkit's host (widgets).
void UseToolkitDialogs();

} // namespace plat
