#pragma once
// Save files for the slot scan and the loaders' tests: the header of a save
// image and nine records, the first beginning with its date text as the
// executive's record does.

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct SaveFileSpec {
    uint32_t version = 1;
    std::vector<uint8_t> thumbnail = std::vector<uint8_t>(160 * 120 * 3, 0x80);
    std::string title;
    std::string preview;
    std::string date = "2024,03/05 14:07";
    // The bytes of records 2 to 9 (the executive's record is the date and
    // whatever follows it here).
    std::vector<uint8_t> executiveRest;
    std::vector<std::vector<uint8_t>> records = std::vector<std::vector<uint8_t>>(8, std::vector<uint8_t>(4, 0));
};

std::vector<uint8_t> SaveFileBytes(const SaveFileSpec& spec);

// The offsets at which the records of a file begin (each at its length).
std::vector<size_t> SaveRecordOffsets(const std::vector<uint8_t>& file);

} // namespace support
