/*
 * Decodes a text line with its key, replaces the first slot control found at an even offset with
 * the slot's value in full-width digits, then encodes the line again with a key shifted by the
 * growth. This repeats until no control remains or a replacement would not fit.
 */
#include "executive/NumberSlots.h"

#include <cstdio>
#include <string>

namespace {

// "０" .. "９" and "－" in CP932.
constexpr uint8_t kFullWidthLead = 0x82;
constexpr uint8_t kFullWidthZeroTrail = 0x4F;
constexpr uint8_t kFullWidthMinus[2] = {0x81, 0x7C};

std::string FullWidthNumber(int32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    std::string out;
    // Each character becomes two bytes, so 12 gives four bytes.
    for (const char* c = digits; *c; ++c) {
        if (*c == '-') {
            out.append(reinterpret_cast<const char*>(kFullWidthMinus), 2);
        } else {
            out.push_back(static_cast<char>(kFullWidthLead));
            out.push_back(static_cast<char>(kFullWidthZeroTrail + (*c - '0')));
        }
    }
    return out;
}

} // namespace

void SubstituteNumberSlots(ScriptLine& line, const NumberSlotArray& slots)
{
    if (!line.IsText() || line.length > ScriptLine::kCapacity) return;
    for (;;) {
        // data[0] is not part of the text; the text starts at data[1].
        const int32_t textLength = line.length - 1;
        const uint8_t key = static_cast<uint8_t>(line.key);
        std::string plain(static_cast<size_t>(textLength), '\0');
        for (int32_t i = 0; i < textLength; ++i) plain[static_cast<size_t>(i)] = static_cast<char>(line.data[1 + i] ^ key);

        int32_t at = -1;
        for (int32_t i = 0; i + 1 < textLength; i += 2) {
            if (plain[static_cast<size_t>(i)] == 'n') {
                at = i;
                break;
            }
        }
        if (at < 0) return;

        const char d = plain[static_cast<size_t>(at) + 1];
        // A character other than 0-9 after the 'n' reads slot 0.
        const int32_t slot = (d >= '0' && d <= '9') ? d - '0' : 0;
        const std::string number = FullWidthNumber(slots[static_cast<size_t>(slot)]);
        const int32_t growth = static_cast<int32_t>(number.size()) - 2;
        if (line.length + growth > ScriptLine::kCapacity) return;

        plain.replace(static_cast<size_t>(at), 2, number);
        line.length += growth;
        // Value -5 gives four bytes, growth 2, so the key moves by 2 (mod 256).
        line.key = (line.key + growth) & 0xFF;
        const uint8_t newKey = static_cast<uint8_t>(line.key);
        for (size_t i = 0; i < plain.size(); ++i) line.data[1 + i] = static_cast<uint8_t>(plain[i]) ^ newKey;
    }
}
