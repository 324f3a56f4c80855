#pragma once
// The title's tagged settings record (record 1 of "Arc00.dat").
//
// Byte 0 is skipped; the rest is fields, each ended by 0xC9, each a tag such
// as "W:" followed by its value. A value is a run of bytes that add up: a
// byte of 200 or less is added, 0xFA starts again at 0, other bytes are
// ignored; an empty value means -1. A tag given twice adds to its first value.
// Bytes after the last 0xC9 and fields with no known tag are ignored.

#include <cstdint>
#include <string_view>

// Index of each title setting, in the order of their tags.
enum ArchiveSetting : int32_t {
    kSetW, kSetH, kSetT, kSetC, kSetF, kSetN, kSetX, kSetY, kSetAT, kSetAL, kSetAB, kSetAR, kSetM,
    kSetFR, kSetFG, kSetFB, kSetBR, kSetBG, kSetBB, kSetL, kSetP, kSetGV, kSetNV, kSetBV, kSetRC,
    kSetRK, kSetNT, kSetNL, kSetNB, kSetNR, kSetNM, kSetGM, kSetTC, kSetTX, kSetTY, kSetNC, kSetNX,
    kSetNY, kSetVR, kSetWH, kSetQS, kSetBS, kSetRE, kSetAV, kSetS, kSetUS,
    kSettingCount
};

inline constexpr uint8_t kSettingFieldEnd = 0xC9;
inline constexpr uint8_t kSettingRestart = 0xFA;
inline constexpr uint8_t kSettingMaxAddend = 200;

// The tags in index order, each with its colon.
extern const char* const kSettingTags[kSettingCount];

// Adds the record's fields to values (which start at 0 before the first call).
void ParseArchiveSettings(std::string_view record, int32_t (&values)[kSettingCount]);
