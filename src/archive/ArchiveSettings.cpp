/*
 * Decodes the title's settings record into an int array indexed by ArchiveSetting.
 * ParseArchiveSettings splits the record at each field-end byte and hands each field to
 * ApplyField. ApplyField finds the field's tag in kSettingTags and folds the value bytes into that
 * tag's slot.
 */
#include "archive/ArchiveSettings.h"

const char* const kSettingTags[kSettingCount] = {
    "W:",  "H:",  "T:",  "C:",  "F:",  "N:",  "X:",  "Y:",  "AT:", "AL:", "AB:", "AR:", "M:",  "FR:", "FG:", "FB:",
    "BR:", "BG:", "BB:", "L:",  "P:",  "GV:", "NV:", "BV:", "RC:", "RK:", "NT:", "NL:", "NB:", "NR:", "NM:", "GM:",
    "TC:", "TX:", "TY:", "NC:", "NX:", "NY:", "VR:", "WH:", "QS:", "BS:", "RE:", "AV:", "S:",  "US:",
};

namespace {

void ApplyField(std::string_view field, int32_t (&values)[kSettingCount])
{
    // Tags are matched as prefixes, in array order. The colon in each tag keeps "N:" from matching
    // an "NT:" field.
    for (int tag = 0; tag < kSettingCount; ++tag) {
        const std::string_view name = kSettingTags[tag];
        if (!field.starts_with(name)) continue;
        const std::string_view value = field.substr(name.size());
        // An empty value replaces any sum gathered so far.
        if (value.empty()) {
            values[tag] = -1;
            return;
        }
        // The sum starts from the current value, so a repeated tag adds to it. For example, value
        // bytes 10, 0xFA, 7, 220 give 10, then a restart at 0, then 7, and 220 is skipped: 7 in
        // all.
        uint32_t sum = static_cast<uint32_t>(values[tag]);
        for (const char c : value) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (b <= kSettingMaxAddend)
                sum += b;
            else if (b == kSettingRestart)
                sum = 0;
        }
        // The sum wraps in 32 bits and is stored as its signed bit pattern.
        values[tag] = static_cast<int32_t>(sum);
        return;
    }
}

} // namespace

void ParseArchiveSettings(std::string_view record, int32_t (&values)[kSettingCount])
{
    if (record.empty()) return;
    // Only bytes followed by a field-end byte are applied, so a trailing unended field is never
    // passed on. An empty field matches no tag.
    size_t start = 1;
    for (size_t p = 1; p < record.size(); ++p) {
        if (static_cast<uint8_t>(record[p]) != kSettingFieldEnd) continue;
        ApplyField(record.substr(start, p - start), values);
        start = p + 1;
    }
}
