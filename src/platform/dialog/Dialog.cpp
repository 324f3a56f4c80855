/*
 * Holds the live state of a dialog's controls and parses the text form of dialog templates. Attach
 * seeds a model from a template: each control's kind, its first shown, enabled and value state,
 * and its radio group. The setters and the click, scroll and select calls then change that state
 * and run any handler registered for the control. LoadDialogTemplate parses a named resource, and
 * the current host is one pointer read and written atomically.
 */
#include "platform/dialog/Dialog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>

#include "platform/sys/Resources.h"

namespace plat {

const DialogControl* DialogTemplate::Find(int32_t controlId) const
{
    for (const auto& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

void DialogModel::Attach(const DialogTemplate& tmpl)
{
    std::vector<int32_t>* group = nullptr;
    std::vector<std::vector<int32_t>> groups;
    for (const DialogControl& c : tmpl.controls) {
        // Controls with negative ids are skipped and do not end a run of radio buttons.
        if (c.id < 0) continue;
        kinds_[c.id] = c.kind;
        // State that already exists is kept, so attaching again leaves values the program has set.
        if (!controls_.count(c.id)) {
            ControlState& s = controls_[c.id];
            s.shown = !c.hidden;
            s.enabled = !c.disabled;
            // Combo boxes and tabs start at -1, below any item index.
            if (c.kind == ControlKind::ComboBox || c.kind == ControlKind::Tab) s.value = -1;
        }
        if (c.kind != ControlKind::RadioButton) {
            group = nullptr;
            continue;
        }
        // GROUP, or the first radio button after any other kind, starts a new group. Example:
        // radio A, radio B, then GROUP radio C gives the groups {A, B} and {C}.
        if (c.groupStart || !group) {
            groups.emplace_back();
            group = &groups.back();
        }
        group->push_back(c.id);
    }
    for (const auto& g : groups)
        for (int32_t id : g) radioGroups_[id] = g;
}

void DialogModel::SetText(int32_t id, std::string text)
{
    ControlState& s = Control(id);
    s.text = std::move(text);
    // textSet puts the text in Texts even when it is empty.
    s.textSet = true;
}

std::string DialogModel::Text(int32_t id) const
{
    const ControlState* s = Find(id);
    // Unknown ids read as empty text, value 0, no items, enabled and shown.
    return s ? s->text : std::string();
}

void DialogModel::SetValue(int32_t id, int32_t v)
{
    ControlState& s = Control(id);
    const auto kind = kinds_.find(id);
    // Only sliders are clamped to their range; other kinds store any value.
    if (kind != kinds_.end() && kind->second == ControlKind::Slider) v = std::clamp(v, s.minimum, s.maximum);
    s.value = v;
}

int32_t DialogModel::Value(int32_t id) const
{
    const ControlState* s = Find(id);
    return s ? s->value : 0;
}

void DialogModel::SetRange(int32_t id, int32_t minimum, int32_t maximum)
{
    ControlState& s = Control(id);
    s.minimum = minimum;
    // A maximum below the minimum is raised to it, as std::clamp needs: SetRange(id, 10, 5) gives
    // the range 10..10 and moves the value to 10.
    s.maximum = std::max(minimum, maximum);
    s.value = std::clamp(s.value, s.minimum, s.maximum);
}

void DialogModel::SetItems(int32_t id, std::vector<std::string> items) { Control(id).items = std::move(items); }

const std::vector<std::string>& DialogModel::Items(int32_t id) const
{
    static const std::vector<std::string> none;
    const ControlState* s = Find(id);
    return s ? s->items : none;
}

void DialogModel::Enable(int32_t id, bool enabled) { Control(id).enabled = enabled; }

bool DialogModel::Enabled(int32_t id) const
{
    const ControlState* s = Find(id);
    return !s || s->enabled;
}

void DialogModel::Show(int32_t id, bool shown) { Control(id).shown = shown; }

bool DialogModel::Shown(int32_t id) const
{
    const ControlState* s = Find(id);
    return !s || s->shown;
}

const DialogModel::ControlState* DialogModel::Find(int32_t id) const
{
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

std::map<int32_t, std::string> DialogModel::Texts() const
{
    std::map<int32_t, std::string> out;
    for (const auto& [id, s] : controls_)
        if (s.textSet) out[id] = s.text;
    return out;
}

void DialogModel::Click(int32_t id)
{
    const auto kind = kinds_.find(id);
    // The control's state changes before its handler runs, so the handler sees the new value.
    if (kind != kinds_.end()) {
        if (kind->second == ControlKind::CheckBox) {
            ControlState& s = Control(id);
            // A check box toggles between 0 and 1, and any nonzero value counts as set.
            s.value = s.value ? 0 : 1;
        } else if (kind->second == ControlKind::RadioButton) {
            const auto group = radioGroups_.find(id);
            if (group != radioGroups_.end())
                for (int32_t other : group->second) Control(other).value = 0;
            Control(id).value = 1;
        }
    }
    const auto it = clickHandlers_.find(id);
    if (it != clickHandlers_.end()) {
        it->second(*this);
        return;
    }
    // Without a handler, ids 1 and 2 are passed to End with their own id; a handler replaces this.
    if (id == 1 || id == 2) End(id);
}

void DialogModel::Scroll(int32_t id, int32_t position, ScrollCode code)
{
    ControlState& s = Control(id);
    // Clamped for every kind before the scroll handler runs.
    s.value = std::clamp(position, s.minimum, s.maximum);
    if (scrollHandler_) scrollHandler_(*this, id, code);
}

void DialogModel::Select(int32_t id, int32_t index)
{
    Control(id).value = index;
    const auto it = selectHandlers_.find(id);
    if (it != selectHandlers_.end()) it->second(*this);
}

void DialogModel::Paint(int32_t id, DialogCanvas& canvas) const
{
    const auto it = paintHandlers_.find(id);
    if (it != paintHandlers_.end()) it->second(canvas);
}

void DialogModel::AddPage(const DialogTemplate& tmpl, DialogModel& model, int32_t x, int32_t y)
{
    // Only the addresses are stored, so the template and the model must outlive this model's use
    // of the page.
    pages_.push_back(Page{&tmpl, &model, x, y});
}

namespace {

// One host for the process, visible to any thread and not owned here.
std::atomic<DialogHost*> g_host{nullptr};

// Splits on blanks; "..." is one token with \n and \" escapes.
bool Tokenize(std::string_view line, std::vector<std::string>& out)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            std::string s;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    const char e = line[i++];
                    // A backslash takes the next character as it is, except that n becomes a line
                    // break: "a\"b" gives a"b. A backslash at the end of the line stays literal.
                    s += e == 'n' ? '\n' : e;
                } else {
                    s += c;
                }
            }
            // An unclosed quote fails the whole line.
            if (!closed) return false;
            out.push_back(std::move(s));
        } else {
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            out.emplace_back(line.substr(start, i - start));
        }
    }
    return true;
}

bool ToInt(const std::string& s, int32_t& v)
{
    const char* b = s.data();
    const char* e = b + s.size();
    int base = 10;
    bool neg = false;
    if (b < e && *b == '-') {
        neg = true;
        ++b;
    }
    // The 0x prefix counts only with digits after it, so "0x" alone fails as a decimal number;
    // "-0x10" gives -16.
    if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        base = 16;
        b += 2;
    }
    int64_t x = 0;
    auto r = std::from_chars(b, e, x, base);
    // Everything after the sign and prefix must be digits, so "12a", "+5" and "" fail.
    if (r.ec != std::errc() || r.ptr != e) return false;
    v = static_cast<int32_t>(neg ? -x : x);
    return true;
}

bool KindFromWord(const std::string& w, ControlKind& k)
{
    static const std::map<std::string, ControlKind> kinds = {
        {"PUSHBUTTON", ControlKind::Button},     {"DEFPUSHBUTTON", ControlKind::DefaultButton},
        {"LTEXT", ControlKind::Static},          {"EDITTEXT", ControlKind::Edit},
        {"BITMAP", ControlKind::Bitmap},         {"GROUPBOX", ControlKind::GroupBox},
        {"CHECKBOX", ControlKind::CheckBox},     {"RADIOBUTTON", ControlKind::RadioButton},
        {"SLIDER", ControlKind::Slider},         {"LISTBOX", ControlKind::ListBox},
        {"COMBOBOX", ControlKind::ComboBox},     {"TAB", ControlKind::Tab},
        {"CUSTOM", ControlKind::Custom},
    };
    auto it = kinds.find(w);
    if (it == kinds.end()) return false;
    k = it->second;
    return true;
}

} // namespace

bool ParseDialogTemplate(std::string_view text, DialogTemplate& out)
{
    // out is reset first; after a bad line it keeps what the earlier lines filled in.
    out = DialogTemplate{};
    size_t start = 0;
    bool sawDialog = false;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> t;
        if (!Tokenize(line, t)) return false;
        // Blank lines and lines whose first token starts with # are skipped.
        if (t.empty() || t[0][0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (t[0] == "DIALOG") {
            // DIALOG id width height; a later DIALOG line overwrites an earlier one.
            if (t.size() != 4 || !ToInt(t[1], out.id) || !ToInt(t[2], out.width) || !ToInt(t[3], out.height))
                return false;
            sawDialog = true;
        } else if (t[0] == "CAPTION") {
            if (t.size() != 2) return false;
            out.caption = t[1];
        } else if (t[0] == "FONT") {
            if (t.size() != 3 || !ToInt(t[1], out.pointSize)) return false;
            out.fontFace = t[2];
        } else {
            DialogControl c;
            // A control line reads kind id x y width height text, then flags; fewer than seven
            // tokens, an unknown kind or a bad number fails.
            if (t.size() < 7 || !KindFromWord(t[0], c.kind) || !ToInt(t[1], c.id) || !ToInt(t[2], c.x) ||
                !ToInt(t[3], c.y) || !ToInt(t[4], c.width) || !ToInt(t[5], c.height))
                return false;
            c.text = t[6];
            for (size_t i = 7; i < t.size(); ++i) {
                // Flags may come in any order, and an unknown word fails the template.
                if (t[i] == "READONLY") c.readOnly = true;
                else if (t[i] == "MULTILINE") c.multiLine = true;
                else if (t[i] == "AUTOSCROLL") c.autoScroll = true;
                else if (t[i] == "HIDDEN") c.hidden = true;
                else if (t[i] == "DISABLED") c.disabled = true;
                else if (t[i] == "GROUP") c.groupStart = true;
                else return false;
            }
            out.controls.push_back(std::move(c));
        }
        if (end == text.size()) break;
    }
    // Succeeds only with a DIALOG line somewhere in the text, so empty text fails.
    return sawDialog;
}

DialogTemplate LoadDialogTemplate(const std::string& resourceName)
{
    DialogTemplate tmpl;
    // A failed parse yields an empty template, never a partial one.
    if (!ParseDialogTemplate(sys::FindResource(resourceName).Text(), tmpl)) return DialogTemplate{};
    return tmpl;
}

void InstallDialogHost(DialogHost* host) { g_host.store(host); }
DialogHost* CurrentDialogHost() { return g_host.load(); }

} // namespace plat
