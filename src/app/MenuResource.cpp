/*
 * Parses the menu text line by line into a tree of MenuItemSpec. A stack holds the child lists
 * being filled: POPUP appends an item and pushes its children, ITEM appends to the top list, and
 * END pops. Only the top list ever grows, so the pointers below it stay valid.
 */
#include "app/MenuResource.h"

#include <cstdlib>
#include <string>

namespace {

// Takes the text between the first quote at or after pos and the next quote, then moves pos past
// the closing one. There is no escape, so the text cannot contain a quote.
bool QuotedText(std::string_view line, size_t& pos, std::string& out)
{
    const size_t open = line.find('"', pos);
    if (open == std::string_view::npos) return false;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    out.assign(line.substr(open + 1, close - open - 1));
    pos = close + 1;
    return true;
}

// The '\r' is dropped at the end so that CRLF text parses.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

bool ParseMenuResource(std::string_view text, std::vector<plat::MenuItemSpec>& out)
{
    out.clear();
    std::vector<std::vector<plat::MenuItemSpec>*> stack{&out};
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("POPUP")) {
            plat::MenuItemSpec item;
            item.popup = true;
            size_t pos = 5;
            if (!QuotedText(line, pos, item.text)) return false;
            item.rightJustified = Trim(line.substr(pos)) == "RIGHT";
            stack.back()->push_back(std::move(item));
            stack.push_back(&stack.back()->back().children);
        } else if (line.starts_with("ITEM")) {
            plat::MenuItemSpec item;
            const std::string idText(Trim(line.substr(4, line.find('"') - 4)));
            char* end = nullptr;
            // Base 0 also reads a leading 0 as octal, so "010" gives 8. Any trailing characters
            // make the line invalid.
            const unsigned long id = std::strtoul(idText.c_str(), &end, 0);
            if (idText.empty() || *end != '\0') return false;
            item.id = static_cast<uint32_t>(id);
            size_t pos = 4;
            if (!QuotedText(line, pos, item.text)) return false;
            stack.back()->push_back(std::move(item));
        } else if (line == "END") {
            if (stack.size() <= 1) return false;
            stack.pop_back();
        } else {
            return false;
        }
    }
    // An unclosed POPUP fails, and on failure out keeps the items read so far.
    return stack.size() == 1;
}
