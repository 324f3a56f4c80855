/*
 * One entry of an archive table as the index parser fills it: where it lies in a data file and its
 * sizes, id and index, plus one-letter table and kind names read back through Table and Kind.
 */
#pragma once
// One entry of an archive table.

#include <cstdint>
#include <cstring>

class ArchiveMap {
public:
    // Zeroing the name arrays makes them empty strings until the parser sets their first byte.
    ArchiveMap() { std::memset(tableName, 0, sizeof tableName), std::memset(kindName, 0, sizeof kindName); }
    virtual ~ArchiveMap() = default;
    ArchiveMap(const ArchiveMap&) = default;
    ArchiveMap& operator=(const ArchiveMap&) = default;

    virtual void Assign(const ArchiveMap& other) { *this = other; }

    char Table() const { return tableName[0]; }
    char Kind() const { return kindName[0]; }

    char tableName[256];
    uint32_t offset = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;
    int32_t id = 0;
    char kindName[256];
    int32_t index = -1;
    uint8_t dataFileSelector = 0;
    uint8_t flag = 0;
};
