/*
 * Splits a compiled script entry made of length-prefixed records into fixed-size lines, and steps
 * a cursor over them. Outside the lines, every read returns endLine. The cursor only moves
 * forward: NextLine advances and then reads, and SeekLine refuses to go back.
 */
#include "common/ScriptFile.h"

#include <algorithm>

#include "common/ByteReader.h"


int32_t ScriptFile::SplitLines(const uint8_t* data, int32_t length, int32_t)
{
    lines.clear();
    cursor = 0;
    cutShort_ = false;
    // Empty input gives no lines and leaves cutShort_ false.
    if (!data || length <= 0) return 0;

    int64_t p = 0;
    const int64_t end = length;
    ScriptLine work;
    while (p < end) {
        // A length field cut short, or a length that runs past the entry,
        // ends the split: what follows cannot be told apart from noise.
        if (end - p < 4) {
            cutShort_ = true;
            break;
        }
        const uint32_t bodyLength = LoadU32LE(data + p);
        p += 4;
        // The comparison is done in 64 bits, so a huge length cannot wrap into range.
        if (bodyLength > static_cast<uint64_t>(end - p)) {
            cutShort_ = true;
            break;
        }
        const uint8_t* body = data + p;
        p += bodyLength;
        // Zero-length records are skipped and count as no line.
        if (bodyLength == 0) continue;

        work.Zero();
        if (body[0] == 'S') {
            // 'S', a 4-byte length field whose low byte is the key, then the text.
            work.data[0] = 'S';
            work.key = bodyLength >= 2 ? body[1] : 0;
            // The text starts after the 4-byte length field. For example, bodyLength 9 copies 4
            // text bytes and gives length 5. Bodies of 2 to 4 bytes keep the key but no text.
            const uint32_t textLength = bodyLength >= 5 ? bodyLength - 5 : 0;
            // One byte goes to the 'S', so at most 1023 text bytes are kept.
            const uint32_t kept = std::min<uint32_t>(textLength, ScriptLine::kCapacity - 1);
            std::copy_n(body + 5, kept, work.data + 1);
            work.length = static_cast<int32_t>(kept + 1);
        } else {
            const uint32_t kept = std::min<uint32_t>(bodyLength, ScriptLine::kCapacity);
            std::copy_n(body, kept, work.data);
            work.length = static_cast<int32_t>(kept);
        }
        lines.push_back(work);
    }
    return static_cast<int32_t>(lines.size());
}

void ScriptFile::ResetAfterLoad()
{
    endLine.SetText(kFileEndText);
    cursor = 0;
}

void ScriptFile::SeekLine(int32_t n)
{
    // Only forward moves are taken. n may equal LineCount, which makes CurrentLine give endLine.
    if (n > LineCount() || n < cursor) return;
    cursor = n;
}

void ScriptFile::NextLine(ScriptLine& out)
{
    if (cursor < LineCount()) ++cursor;
    CurrentLine(out);
}

void ScriptFile::CurrentLine(ScriptLine& out) const
{
    if (cursor >= 0 && cursor < LineCount())
        out = lines[static_cast<size_t>(cursor)];
    else
        out = endLine;
}
