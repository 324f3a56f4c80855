#pragma once
// The entry tables of the archive, filled from the unpacked index files.
//
// An index file is a plain run of records with no header and no count:
//   0 u32 unused, 4 i32 id, 8 u32 unpacked size, 12 u32 stored size,
//   16 u32 offset in the data file, 20 table letter, 21 kind letter,
//   22 i32 index, 26 data-file selector, and for table 'w' only 27 a flag,
// so records are 27 bytes long, 28 in table 'w'.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "archive/ArchiveMap.h"

inline constexpr size_t kIndexRecordSize = 27;

class ArchiveTables {
public:
    // The table letters in the order the tables are kept.
    static constexpr char kLetters[] = "abcdfhjkeimnop0tuvqwxy";
    static constexpr size_t kTableCount = sizeof kLetters - 1;

    // Slots the caches get for one index file: the 'b', 'c' and 'y' records
    // it held, counted from 0 in each file.
    struct SlotCounts {
        int32_t pictures = 0;
        int32_t animations = 0;
        int32_t movies = 0;
    };

    // Appends the records of one unpacked index file. A letter that names no
    // table (and 'g', whose entries nobody reads) is dropped; the one 'l'
    // record is kept apart, the last one winning. A last record cut short is
    // dropped.
    SlotCounts Parse(const uint8_t* data, size_t size);

    // The table of a letter; null for a letter that has none.
    const std::vector<ArchiveMap>* Find(char letter) const;
    int32_t Size(char letter) const;
    // Entry n of a letter's table; null when n is outside it.
    const ArchiveMap* Entry(char letter, int32_t n) const;

    // 'w' ids to their first position in table 'w'.
    std::map<int32_t, int32_t> wPositions;
    // The single 'l' entry (default when there was none).
    ArchiveMap lEntry;

private:
    static int TableIndex(char letter);
    std::array<std::vector<ArchiveMap>, kTableCount> tables_;
    // Fields carried from one record to the next (only 'w' records set the
    // flag, which the entries after it keep).
    ArchiveMap work_;
};
