#include "platform/dialog/Dialog.h"

#include <atomic>
#include <charconv>
#include <cstdlib>

namespace plat {

const DialogControl* DialogTemplate::Find(int32_t controlId) const
{
    for (const auto& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

void DialogModel::Click(int32_t id)
{
    auto it = clickHandlers.find(id);
    if (it != clickHandlers.end()) {
        it->second(*this);
        return;
    }
    if (id == 1 || id == 2) End(id);
}

namespace {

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
                    s += e == 'n' ? '\n' : e;
                } else {
                    s += c;
                }
            }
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
    if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        base = 16;
        b += 2;
    }
    int64_t x = 0;
    auto r = std::from_chars(b, e, x, base);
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
    };
    auto it = kinds.find(w);
    if (it == kinds.end()) return false;
    k = it->second;
    return true;
}

} // namespace

bool ParseDialogTemplate(std::string_view text, DialogTemplate& out)
{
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
        if (t.empty() || t[0][0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (t[0] == "DIALOG") {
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
            if (t.size() < 7 || !KindFromWord(t[0], c.kind) || !ToInt(t[1], c.id) || !ToInt(t[2], c.x) ||
                !ToInt(t[3], c.y) || !ToInt(t[4], c.width) || !ToInt(t[5], c.height))
                return false;
            c.text = t[6];
            for (size_t i = 7; i < t.size(); ++i) {
                if (t[i] == "READONLY") c.readOnly = true;
                else if (t[i] == "MULTILINE") c.multiLine = true;
                else if (t[i] == "AUTOSCROLL") c.autoScroll = true;
                else return false;
            }
            out.controls.push_back(std::move(c));
        }
        if (end == text.size()) break;
    }
    return sawDialog;
}

void InstallDialogHost(DialogHost* host) { g_host.store(host); }
DialogHost* CurrentDialogHost() { return g_host.load(); }

} // namespace plat
