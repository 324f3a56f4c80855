/*
 * Writes the executive's record into a CData buffer and reads it back field by field in the same
 * order, so any change to one side must be mirrored in the other. Counted sections (call frames,
 * pairs, pictures) are stored as a count followed by the items, and the reader stops each of these
 * loops once the record runs out. Frame numbers and key-value pairs go through shared helpers,
 * which keeps their layouts the same on both sides. Fields that exist only under earlier values
 * (page data, button marks, the last array) are gated by the same tests when reading as when
 * writing.
 */
#include "executive/ExecutiveRecord.h"

#include <algorithm>

namespace {

// Pairs of key and value, from a map or a list of pairs.
template <typename Pairs>
void WritePairs(CData& out, const Pairs& pairs)
{
    // The count goes first as unsigned, then each pair as two 32-bit ints, key before value; a
    // std::map yields its pairs in ascending key order, and a vector of pairs keeps its own order.
    out.PutUInt(static_cast<uint32_t>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        out.PutInt(key);
        out.PutInt(value);
    }
}

void Skip(CData& in, uint32_t n)
{
    // The sum is taken in 64 bits so a huge stored length cannot wrap, and the offset saturates at
    // INT32_MAX; e.g. offset 100 plus 0xFFFFFFFF gives INT32_MAX rather than a negative offset.
    const int64_t next = static_cast<int64_t>(in.readOffset) + n;
    in.readOffset = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}

// count items, stopping when the record runs out; an item cut short is
// kept with what was read of it.
template <typename ReadOne>
void ReadCounted(CData& in, ReadOne readOne)
{
    uint32_t count = 0;
    // When the count itself is missing, nothing is read; a bogus count cannot drive reads past the
    // record, because Remaining() is checked before each item.
    if (!in.ReadUInt(count)) return;
    for (uint32_t i = 0; i < count && in.Remaining() > 0; ++i) readOne();
}

template <typename Add>
void ReadPairs(CData& in, Add add)
{
    ReadCounted(in, [&] {
        // Both start at 0, so a pair cut short at the record's end is still added, with 0 in the
        // part that was missing.
        int32_t key = 0, value = 0;
        in.ReadInt(key);
        in.ReadInt(value);
        add(key, value);
    });
}

void ReadMap(CData& in, VariableMap& map)
{
    // Assigning by key means that when a key appears twice in the record, its last value wins.
    ReadPairs(in, [&](int32_t k, int32_t v) { map[k] = v; });
}

// The numbers of a call frame, in their stored order; the writer and the
// reader both go through this.
template <typename Frame, typename Field>
void FrameNumbers(Frame& f, Field field)
{
    // This order is the stored layout for both writing and reading; reordering these lines changes
    // the format.
    field(f.scriptNumber);
    field(f.lineIndex);
    field(f.textPosition);
    field(f.blockDepth);
    field(f.localCount);
}

// A line's bytes: at most a line's capacity is kept; the rest of a longer
// stored line is passed over.
void ReadLineBytes(CData& in, ScriptLine& line, uint32_t storedLength)
{
    // A stored length of kCapacity + 5 keeps kCapacity bytes, and the last 5 are passed over.
    const int32_t kept = static_cast<int32_t>(std::min<uint32_t>(storedLength, ScriptLine::kCapacity));
    line.length = kept;
    // When the stored bytes run past the record, nothing is copied and the offset is moved past
    // the record's end.
    if (storedLength > static_cast<uint32_t>(in.Remaining())) {
        Skip(in, storedLength);
        return;
    }
    in.ReadBytes(line.data, kept);
    Skip(in, storedLength - static_cast<uint32_t>(kept));
}

} // namespace

bool IsKnownEngineMode(int32_t mode)
{
    // Accepts exactly 0, 1, 2, 3, 5 and 6; 4, negatives and anything above 6 fail, and the reader
    // stores 0 for them.
    return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 6;
}

void WriteExecutiveRecord(CData& out, const ExecutiveRecord& r)
{
    out.PutString(r.date);

    // The length is clamped to 0..kCapacity, so the stored length always matches the bytes written
    // and never exceeds the line's buffer.
    const int32_t currentLength = std::clamp(r.currentLine.length, 0, ScriptLine::kCapacity);
    out.PutInt(r.currentLine.key);
    out.PutInt(currentLength);
    out.PutBytes(r.currentLine.data, currentLength);
    const int32_t pendingLength = std::clamp(r.pendingLine.length, 0, ScriptLine::kCapacity);
    // The pending line stores no key; the reader rebuilds a text line's key from its length.
    out.PutInt(pendingLength);
    out.PutBytes(r.pendingLine.data, pendingLength);
    // The current line's decode position comes after both lines, and the reader expects it in that
    // place.
    out.PutInt(r.currentLine.pos);

    out.PutUInt(static_cast<uint32_t>(r.callStack.size()));
    for (const CallFrame& f : r.callStack) {
        FrameNumbers(f, [&](int32_t v) { out.PutInt(v); });
        WritePairs(out, f.locals);
    }

    out.PutInt(r.blockDepth);
    WritePairs(out, r.gameVariables);
    out.PutInt(r.localCount);
    WritePairs(out, r.locals);
    // The arrays carry no count; the reader takes theirs from shape.arrayCount.
    for (const VariableMap& a : r.arrays) WritePairs(out, a);

    out.PutInt(r.trackedObjectsActive);
    out.PutInt(r.engineMode);
    out.PutInt(r.scriptNumber);
    out.PutInt(r.choiceOpen);
    out.PutInt(r.lineDone);
    out.PutInt(r.cursorIndex);

    out.PutUInt(static_cast<uint32_t>(r.pictures.size()));
    for (const RecordPicture& p : r.pictures) {
        out.PutInt(p.id);
        out.PutInt(p.x);
        out.PutInt(p.y);
        out.PutInt(p.referenceCount);
    }

    out.PutInt(r.pageShown);
    // The page fields are written only while a page is shown, and the marks only for a marked-only
    // page that has an entry and a mark list; the reader applies the same tests.
    if (r.pageShown != 0) {
        out.PutInt(r.pageEntry);
        out.PutInt(r.pageResultVariable);
        out.PutInt(r.pageMarkedOnly);
        if (r.pageEntry != -1 && r.pageMarkedOnly == 1 && r.buttonMarks)
            for (int32_t m : *r.buttonMarks) out.PutInt(m);
    }

    // The placement is stored as a byte size (4 per field, 32 for eight fields) and then its
    // fields, so a reader with fewer fields can skip the rest.
    out.PutUInt(static_cast<uint32_t>(r.placement.size() * 4));
    for (int32_t v : r.placement) out.PutInt(v);

    out.PutInt(r.textMode);
    for (int32_t v : r.numberSlots) out.PutInt(v);
    out.PutInt(r.timelineId);

    // The last array goes at the very end and is left out when absent; a record that ends before
    // it reads as having none.
    if (r.lastArray) WritePairs(out, *r.lastArray);
}

void ReadExecutiveRecord(CData& in, ExecutiveRecord& r, const RecordShape& shape)
{
    in.ReadString(r.date);

    // Zeroed first, so a record that ends here leaves an empty line rather than the previous one.
    r.currentLine.Zero();
    int32_t key = 0;
    // Only the low byte of the key is kept; e.g. 0x1234 becomes 0x34.
    if (in.ReadInt(key)) r.currentLine.key = key & 0xFF;
    uint32_t length = 0;
    if (in.ReadUInt(length)) ReadLineBytes(in, r.currentLine, length);

    r.pendingLine.Zero();
    length = 0;
    if (in.ReadUInt(length) && length != 0) ReadLineBytes(in, r.pendingLine, length);
    // A text line's key is the low byte of its text length.
    if (r.pendingLine.IsText()) r.pendingLine.key = (r.pendingLine.length - 1) & 0xFF;

    int32_t pos = 0;
    // Clamped to the line's length: a stored 500 on a line of length 20 gives 20, and a negative
    // value gives 0.
    if (in.ReadInt(pos)) r.currentLine.pos = std::clamp(pos, 0, r.currentLine.length);

    r.callStack.clear();
    ReadCounted(in, [&] {
        CallFrame& f = r.callStack.emplace_back();
        FrameNumbers(f, [&](int32_t& v) { in.ReadInt(v); });
        ReadMap(in, f.locals);
    });

    in.ReadInt(r.blockDepth);
    r.gameVariables.clear();
    // Game variables go into a vector, so duplicate keys stay as separate entries, unlike the
    // maps.
    ReadPairs(in, [&](int32_t k, int32_t v) { r.gameVariables.emplace_back(k, v); });
    in.ReadInt(r.localCount);
    r.locals.clear();
    ReadMap(in, r.locals);

    // For arrayCount 4 there are three maps, for ids 1 to 3, and id 4 is read last; arrayCount 0
    // or 1 gives none.
    r.arrays.assign(static_cast<size_t>(std::max(shape.arrayCount - 1, 0)), VariableMap{});
    for (VariableMap& a : r.arrays) ReadMap(in, a);

    in.ReadInt(r.trackedObjectsActive);
    int32_t mode = 0;
    // An unreadable mode leaves engineMode unchanged, while a readable but unknown mode becomes 0.
    if (in.ReadInt(mode)) r.engineMode = IsKnownEngineMode(mode) ? mode : 0;
    in.ReadInt(r.scriptNumber);
    in.ReadInt(r.choiceOpen);
    in.ReadInt(r.lineDone);
    in.ReadInt(r.cursorIndex);

    r.pictures.clear();
    ReadCounted(in, [&] {
        RecordPicture& p = r.pictures.emplace_back();
        in.ReadInt(p.id);
        in.ReadInt(p.x);
        in.ReadInt(p.y);
        in.ReadInt(p.referenceCount);
    });

    // Reset first, so marks from an earlier record do not survive a record that lacks them.
    r.buttonMarks.reset();
    in.ReadInt(r.pageShown);
    if (r.pageShown != 0) {
        in.ReadInt(r.pageEntry);
        in.ReadInt(r.pageResultVariable);
        in.ReadInt(r.pageMarkedOnly);
        if (r.pageEntry != -1 && r.pageMarkedOnly == 1) {
            // The number of marks comes from the shape, not the record; an entry outside
            // pageButtonCounts reads no marks but still leaves an empty list.
            const bool known = r.pageEntry >= 0 &&
                               static_cast<size_t>(r.pageEntry) < shape.pageButtonCounts.size();
            const int32_t buttons = known ? shape.pageButtonCounts[static_cast<size_t>(r.pageEntry)] : 0;
            r.buttonMarks.emplace();
            for (int32_t i = 0; i < buttons && in.Remaining() > 0; ++i) {
                int32_t mark = 0;
                in.ReadInt(mark);
                r.buttonMarks->push_back(mark);
            }
        }
    }

    uint32_t placementSize = 0;
    if (in.ReadUInt(placementSize)) {
        // Reads as many fields as both the stored size and the array allow, then rewinds and skips
        // the whole stored size. Size 40 reads 8 fields and skips 40 bytes; size 16 reads 4 and
        // leaves the other four unchanged.
        const int32_t start = in.readOffset;
        const uint32_t fields = std::min<uint32_t>(placementSize / 4, static_cast<uint32_t>(r.placement.size()));
        for (uint32_t i = 0; i < fields; ++i) in.ReadInt(r.placement[i]);
        in.readOffset = start;
        Skip(in, placementSize);
    }

    in.ReadInt(r.textMode);
    for (int32_t& v : r.numberSlots) in.ReadInt(v);
    in.ReadInt(r.timelineId);

    r.lastArray.reset();
    // The last array exists only when the shape has arrays and bytes remain; otherwise lastArray
    // stays empty.
    if (shape.arrayCount >= 1 && in.Remaining() > 0) {
        r.lastArray.emplace();
        ReadMap(in, *r.lastArray);
    }
}
