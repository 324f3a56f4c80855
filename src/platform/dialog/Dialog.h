#pragma once
// Dialogs built from our own templates (control id, kind, text, rectangle
// in dialog units). Handlers are called by control id; a model holds the
// controls' texts and values so that tests can drive a dialog without
// widgets.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
};

struct DialogControl {
    int32_t id = -1;
    ControlKind kind = ControlKind::Static;
    std::string text;  // UTF-8; for a bitmap, the resource name
    int32_t x = 0, y = 0, width = 0, height = 0;  // dialog units
    bool readOnly = false;
    bool multiLine = false;
    bool autoScroll = false;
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
// KIND is one of PUSHBUTTON DEFPUSHBUTTON LTEXT EDITTEXT BITMAP GROUPBOX
// CHECKBOX RADIOBUTTON SLIDER LISTBOX COMBOBOX TAB. Lines starting with '#'
// are comments. False on a malformed line.
bool ParseDialogTemplate(std::string_view text, DialogTemplate& out);

// The live state of a running dialog.
class DialogModel {
public:
    using Handler = std::function<void(DialogModel&)>;

    void SetText(int32_t id, std::string text) { texts[id] = std::move(text); }
    std::string Text(int32_t id) const
    {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetValue(int32_t id, int32_t v) { values[id] = v; }
    int32_t Value(int32_t id) const
    {
        auto it = values.find(id);
        return it == values.end() ? 0 : it->second;
    }
    void OnClick(int32_t id, Handler h) { clickHandlers[id] = std::move(h); }
    // What a click on the control does: its handler, else OK (1) and Cancel
    // (2) end the dialog with their id.
    void Click(int32_t id);
    void End(int32_t result)
    {
        endResult = result;
        ended = true;
    }

    std::map<int32_t, std::string> texts;
    std::map<int32_t, int32_t> values;
    std::map<int32_t, Handler> clickHandlers;
    Handler onInit;
    int32_t endResult = 0;
    bool ended = false;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Runs the dialog modally on the owner; returns the end result.
    virtual int32_t RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model) = 0;
};

void InstallDialogHost(DialogHost* host);
// The host in use; null when none is installed.
DialogHost* CurrentDialogHost();
// Installs the toolkit's host (widgets).
void UseToolkitDialogs();

} // namespace plat
