#pragma once
// Values a game fixes and the program cannot know (scrambling patterns,
// keys, masks), read from "ostrevane.ini" in the game folder; each has our
// own default. Lines are `key = value`; '#' and ';' start comments.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GameSettings {
public:
    static constexpr const char* kFileName = "ostrevane.ini";

    // Reads the file of the folder (matched without regard to case); a
    // missing or unreadable file gives no values, so every default holds.
    static GameSettings LoadFromFolder(const std::string& folder);
    static GameSettings Parse(std::string_view text);

    std::optional<std::string> Get(std::string_view key) const;
    // Decimal or 0x hexadecimal; the default when missing or malformed.
    int64_t GetInt(std::string_view key, int64_t fallback) const;
    // Hexadecimal bytes, blanks allowed between them; the default when
    // missing or malformed.
    std::vector<uint8_t> GetBytes(std::string_view key, const std::vector<uint8_t>& fallback) const;

    void Set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};
