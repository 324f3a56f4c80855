/*
 * Turns unpacked index files into lookup tables by table letter. Parse walks the records one by
 * one and decodes each into the scratch entry work_. It then stores the entry in tables_, in
 * lEntry, or in table 'w' together with wPositions, or drops it. Find, Size and Entry map a letter
 * to its slot in tables_ through TableIndex. Each Parse call appends to what earlier calls stored,
 * and work_ keeps its flag from one record to the next, even across calls.
 */
#include "archive/ArchiveIndex.h"

#include "common/ByteReader.h"

// The position of the letter in kLetters is also its slot in tables_: 'a' gives 0 and 'e' gives 8.
// The terminating zero is not searched, so a zero letter, 'g' and 'l' all give -1.
int ArchiveTables::TableIndex(char letter)
{
    for (size_t t = 0; t < kTableCount; ++t)
        if (kLetters[t] == letter) return static_cast<int>(t);
    return -1;
}

ArchiveTables::SlotCounts ArchiveTables::Parse(const uint8_t* data, size_t size)
{
    SlotCounts counts;
    if (!data) return counts;
    size_t p = 0;
    // p never passes size, because it only advances after the check at 36, so size - p cannot
    // wrap.
    while (size - p >= kIndexRecordSize) {
        const uint8_t* r = data + p;
        // The table letter decides the record length before any field is read, so a 'w' record is
        // 28 bytes. For example, 55 bytes holding a 'w' record and then another record are read as
        // 28 + 27 bytes.
        const char letter = static_cast<char>(r[20]);
        const size_t length = letter == 'w' ? kIndexRecordSize + 1 : kIndexRecordSize;
        if (size - p < length) break;
        // p moves on before the switch, so the continue statements below still step to the next
        // record.
        p += length;

        work_.id = static_cast<int32_t>(LoadU32LE(r + 4));
        work_.unpackedSize = LoadU32LE(r + 8);
        work_.storedSize = LoadU32LE(r + 12);
        work_.offset = LoadU32LE(r + 16);
        // Only the first byte of each name is written; the rest stay zero from construction, so
        // the names read as one-letter strings.
        work_.tableName[0] = letter;
        work_.kindName[0] = static_cast<char>(r[21]);
        work_.index = static_cast<int32_t>(LoadU32LE(r + 22));
        work_.dataFileSelector = r[26];

        switch (letter) {
        case 'g':
            continue;
        case 'l':
            // Assign copies the whole entry, so each later 'l' record replaces the earlier one.
            lEntry.Assign(work_);
            continue;
        case 'w': {
            // Only 'w' records write the flag. Every record stored after one carries its flag
            // until the next 'w' record.
            work_.flag = r[27];
            auto& w = tables_[TableIndex('w')];
            // The position is the table size before the push, so the third 'w' entry gets 2.
            // emplace keeps an existing key, so a repeated id keeps its first position.
            wPositions.emplace(work_.id, static_cast<int32_t>(w.size()));
            w.push_back(work_);
            continue;
        }
        // These counts cover this call only; the records still fall through and are stored below.
        case 'b': ++counts.pictures; break;
        case 'c': ++counts.animations; break;
        case 'y': ++counts.movies; break;
        default: break;
        }
        const int t = TableIndex(letter);
        if (t >= 0) tables_[static_cast<size_t>(t)].push_back(work_);
    }
    return counts;
}

const std::vector<ArchiveMap>* ArchiveTables::Find(char letter) const
{
    const int t = TableIndex(letter);
    return t < 0 ? nullptr : &tables_[static_cast<size_t>(t)];
}

int32_t ArchiveTables::Size(char letter) const
{
    const auto* table = Find(letter);
    return table ? static_cast<int32_t>(table->size()) : 0;
}

// n is checked for being negative before the cast, so -1 cannot turn into a huge index. The
// pointer points into the vector, so a later Parse that grows the table can invalidate it.
const ArchiveMap* ArchiveTables::Entry(char letter, int32_t n) const
{
    const auto* table = Find(letter);
    if (!table || n < 0 || static_cast<size_t>(n) >= table->size()) return nullptr;
    return &(*table)[static_cast<size_t>(n)];
}
