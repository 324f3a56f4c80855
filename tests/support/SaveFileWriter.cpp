/*
 * Serialises a save file as a u32 version followed by length-prefixed blocks: thumbnail, title,
 * preview, the executive's record, then each of spec.records in order. SaveRecordOffsets walks the
 * same layout back, skipping the version and the three header blocks to find where each record's
 * length field begins.
 */
#include "support/SaveFileWriter.h"

#include "common/ByteReader.h"

namespace support {

namespace {

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    StoreU32LE(b, v);
    out.insert(out.end(), b, b + 4);
}

// Writes n as a little-endian u32 and then the n bytes, so an empty block is just four zero length
// bytes.
void Block(std::vector<uint8_t>& out, const void* data, size_t n)
{
    U32(out, static_cast<uint32_t>(n));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

} // namespace

std::vector<uint8_t> SaveFileBytes(const SaveFileSpec& spec)
{
    std::vector<uint8_t> out;
    U32(out, spec.version);
    Block(out, spec.thumbnail.data(), spec.thumbnail.size());
    Block(out, spec.title.data(), spec.title.size());
    Block(out, spec.preview.data(), spec.preview.size());
    // The executive's record is one outer block whose body starts with a nested date block, so its
    // length counts the date's own 4-byte length too: a 16-byte date with 2 rest bytes gives 22.
    std::vector<uint8_t> executive;
    Block(executive, spec.date.data(), spec.date.size());
    executive.insert(executive.end(), spec.executiveRest.begin(), spec.executiveRest.end());
    Block(out, executive.data(), executive.size());
    for (const auto& r : spec.records) Block(out, r.data(), r.size());
    return out;
}

std::vector<size_t> SaveRecordOffsets(const std::vector<uint8_t>& file)
{
    std::vector<size_t> offsets;
    // Starts past the 4-byte version; each header block advances by its length plus 4, and a file
    // too short to hold the next length field stops the walk, yielding fewer offsets.
    size_t at = 4;
    for (int field = 0; field < 3 && at + 4 <= file.size(); ++field) at += 4 + LoadU32LE(file.data() + at);
    // Nine offsets cover the executive's record and the eight default records.
    for (int r = 0; r < 9 && at + 4 <= file.size(); ++r) {
        offsets.push_back(at);
        at += 4 + LoadU32LE(file.data() + at);
    }
    return offsets;
}

} // namespace support
