/*
 * Reads a small `key = value` text into a map with lower-cased keys and converts the entries on
 * request. LoadFromFolder finds the file without regard to case, reads it and passes the text to
 * Parse. The getters then look a key up as given, with no lowering, and return the caller's
 * default whenever the entry is missing or does not convert.
 */
#include "common/GameSettings.h"

#include <cctype>
#include <charconv>

#include "platform/sys/Files.h"

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

GameSettings GameSettings::Parse(std::string_view text)
{
    GameSettings s;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line with no newline is still handled, and the loop then ends. A trailing '\r'
        // from CRLF text is removed by Trim.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = Trim(line);
        // Section headers are skipped, so the keys of every section share one map.
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(Trim(line.substr(0, eq)));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A later line with the same key replaces the earlier value, and an empty value is kept as
        // an empty string.
        s.values_[key] = std::string(Trim(line.substr(eq + 1)));
    }
    return s;
}

GameSettings GameSettings::LoadFromFolder(const std::string& folder)
{
    const std::string path = plat::sys::FindFileNoCase(folder, kFileName);
    if (path.empty()) return {};
    auto bytes = plat::sys::ReadWholeFile(path);
    // A file larger than 1 MiB is ignored as a whole, so every default holds.
    if (!bytes || bytes->size() > 1 << 20) return {};
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::string> GameSettings::Get(std::string_view key) const
{
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int64_t GameSettings::GetInt(std::string_view key, int64_t fallback) const
{
    auto v = Get(key);
    if (!v || v->empty()) return fallback;
    std::string_view s = *v;
    bool negative = false;
    if (s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // The size check above 2 leaves a bare "0x" in base 10, where from_chars then fails and the
    // default is returned. For example, "-0x10" gives -16.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    int64_t out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    // Trailing characters, as in "12abc", or a value out of int64 range give the default.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return fallback;
    return negative ? -out : out;
}

std::vector<uint8_t> GameSettings::GetBytes(std::string_view key, const std::vector<uint8_t>& fallback) const
{
    auto v = Get(key);
    if (!v) return fallback;
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : *v) {
        // Blanks are skipped anywhere, even between the two digits of one byte, so "A B" reads as
        // 0xAB.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int d = HexDigit(c);
        if (d < 0) return fallback;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // An odd number of digits, or a value with no digits at all, gives the default. For example,
    // "0a 1B" gives {0x0A, 0x1B}.
    if (high >= 0 || out.empty()) return fallback;
    return out;
}
