#pragma once
// Base of every part whose state goes into the save image. Store clears the
// part's own buffer and appends its fields; Restore reads them back in the
// same order. A read only copies when the value lies wholly inside the
// record, and always advances, so a short record leaves the remaining fields
// as they were.

#include <cstdint>
#include <string>

#include "common/GrowBuffer.h"

class CData {
public:
    CData() = default;
    virtual ~CData();
    CData(const CData&) = default;
    CData& operator=(const CData&) = default;

    virtual void Store() = 0;
    virtual void Restore() = 0;

    // Zeros over the whole capacity; size, append count and read offset 0.
    void ClearRecord();
    // ClearRecord, then the record's bytes appended: the state before Restore.
    void LoadRecord(const uint8_t* bytes, int32_t n);

    void PutBytes(const void* bytes, int32_t n);
    void PutInt(int32_t v);
    void PutUInt(uint32_t v);
    void PutFloat(float v);
    // A 4-byte length and the bytes.
    void PutString(const std::string& s);

    // Copies n bytes when the buffer is not empty and they lie inside it;
    // the read offset advances by n either way. True when copied.
    bool ReadBytes(void* destination, int32_t n);
    bool ReadInt(int32_t& v);
    bool ReadUInt(uint32_t& v);
    bool ReadFloat(float& v);
    // Reads a length and that many bytes; a length that runs past the record
    // leaves the string as it was.
    bool ReadString(std::string& s);
    // Bytes left to read, never negative.
    int32_t Remaining() const;

    GrowBuffer buffer{1024};
    int32_t appendCount = 0;
    int32_t readOffset = 0;
};
