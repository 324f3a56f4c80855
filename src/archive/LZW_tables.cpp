// Loaders of the configuration tables: layer layouts ('f'), clip tables
// ('p'), the hidden-level list ('l'), number tables ('q'), initial array
// contents ('t') and (category, id) pairs ('v'). Entries are runs of
// little-endian 32-bit numbers; a number is read only when all its bytes are
// in the entry, and no count reaches past the bytes that remain.

#include <algorithm>

#include "archive/LZW.h"
#include "common/ByteReader.h"

namespace {

// The part of a count whose items (of `numbers` numbers each) are in the
// entry; 0 for a count below 1.
int32_t Fitting(const ByteReader& in, int32_t count, size_t numbers)
{
    if (count <= 0) return 0;
    const size_t fit = in.Remaining() / (4 * numbers);
    return static_cast<size_t>(count) < fit ? count : static_cast<int32_t>(fit);
}

} // namespace

int LZW::LoadLayout(LayerLayout& layer, int32_t n)
{
    if (!ReadCodeEntry('f', n, false)) return 0;
    layer.id = n;
    ByteReader in(EntryBytes(), static_cast<size_t>(EntrySize()));
    int32_t count = 0, a = 0, b = 0, c = 0, d = 0;

    if (in.ReadI32(count)) {
        for (int32_t k = Fitting(in, count, 1); k > 0; --k) {
            in.ReadI32(a);
            layer.pictureIds.push_back(a);
            layer.placementCounts.emplace(a, 0);
            layer.secondPictureMap.emplace(a, 0);
        }
    }
    if (in.ReadI32(count))
        for (int32_t k = Fitting(in, count, 1); k > 0; --k) in.ReadI32(a), layer.clipIndexes.push_back(a);
    if (in.ReadI32(count))
        for (int32_t k = Fitting(in, count, 1); k > 0; --k) in.ReadI32(a), layer.movieIds.push_back(a);
    if (in.ReadI32(count)) {
        const int32_t records = Fitting(in, count, 4);
        for (int32_t key = 0; key < records; ++key) {
            in.ReadI32(a), in.ReadI32(b), in.ReadI32(c), in.ReadI32(d);
            layer.keyPoints.emplace(key, std::make_pair(a, b));
            layer.levels.emplace(key, c);
            layer.fourthValues.emplace(key, d);
        }
    }
    in.ReadI32(layer.layoutExclusion);
    in.ReadI32(layer.toneFlag);
    if (in.ReadI32(count))
        for (int32_t k = Fitting(in, count, 2); k > 0; --k)
            in.ReadI32(a), in.ReadI32(b), layer.alternativePictures.emplace(a, b);
    FreeLzssBuffers();
    return 1;
}

int LZW::LoadAnimationData(AnimationData& data, int32_t n)
{
    if (!ReadCodeEntry('p', n, true)) return 0;
    ParseAnimationData(data, EntryBytes(), static_cast<size_t>(EntrySize()));
    FreeLzssBuffers();
    return 1;
}

void BuildAnimationDataList(LZW& archive, std::vector<AnimationData>& list)
{
    const int32_t count = archive.TableSize('p');
    list.clear();
    list.reserve(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) archive.LoadAnimationData(list.emplace_back(), n);
}

int LZW::LoadIdList(std::vector<int32_t>& out)
{
    if (ReadArchiveEntry(tables.lEntry, kReadCodeFile, false) < 0) return 0;
    ByteReader in(EntryBytes(), static_cast<size_t>(EntrySize()));
    for (int32_t v = 0; in.ReadI32(v);) out.push_back(v);
    FreeLzssBuffers();
    return 1;
}

int LZW::LoadNestedTable(std::vector<std::unique_ptr<NestedRecord>>& out)
{
    if (!ReadCodeEntry('q', 0, false)) return 0;
    ByteReader in(EntryBytes(), static_cast<size_t>(EntrySize()));
    int32_t count = 0;
    in.ReadI32(count);
    for (int32_t t = Fitting(in, count, 2); t > 0; --t) {
        int32_t columns = 0, rows = 0;
        if (!in.ReadI32(columns) || !in.ReadI32(rows)) break;
        NestedRecord* table = out.emplace_back(std::make_unique<NestedRecord>()).get();
        table->columns = columns;
        if (columns <= 0 || rows <= 0) continue;
        // Rows while numbers remain. A row holds only the numbers there are,
        // however many columns the table claims; those a last row misses
        // read 0 at lookup.
        const size_t numbers = in.Remaining() / 4;
        const size_t present = (numbers + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns);
        table->rows = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(rows), present));
        for (int32_t r = 0; r < table->rows; ++r) {
            const size_t held = std::min<size_t>(static_cast<size_t>(columns), in.Remaining() / 4);
            std::vector<int32_t>& row = table->values.emplace_back(held, 0);
            for (int32_t& v : row) in.ReadI32(v);
        }
    }
    FreeLzssBuffers();
    return 1;
}

int LZW::LoadKeyedLists(std::map<int32_t, std::map<int32_t, int32_t>*>& arrays)
{
    if (!ReadCodeEntry('t', 0, false)) return 0;
    ByteReader in(EntryBytes(), static_cast<size_t>(EntrySize()));
    int32_t groups = 0;
    in.ReadI32(groups);
    for (int32_t g = Fitting(in, groups, 2); g > 0; --g) {
        int32_t count = 0, id = 0;
        if (!in.ReadI32(count) || !in.ReadI32(id)) break;
        const auto it = arrays.find(id);
        std::map<int32_t, int32_t>* array = it == arrays.end() ? nullptr : it->second;
        const int32_t values = Fitting(in, count, 1);
        for (int32_t j = 0; j < values; ++j) {
            int32_t v = 0;
            in.ReadI32(v);
            if (array) array->emplace(j, v);
        }
    }
    FreeLzssBuffers();
    return 1;
}

int LZW::LoadPairLists(std::vector<std::pair<int32_t, int32_t>>& out)
{
    // One buffer and one read position for all entries: each entry's group is
    // read where the one before it ended.
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int result = 1;
    const int32_t entries = tables.Size('v');
    for (int32_t e = 0; e < entries; ++e) {
        if (!ReadCodeEntry('v', e, false)) {
            result = 0;
            continue;
        }
        bytes.insert(bytes.end(), EntryBytes(), EntryBytes() + EntrySize());
        FreeLzssBuffers();
        ByteReader in(bytes.data(), bytes.size());
        in.Seek(position);
        int32_t count = 0;
        if (in.ReadI32(count)) {
            for (int32_t k = Fitting(in, count, 2); k > 0; --k) {
                int32_t category = 0, id = 0;
                in.ReadI32(category), in.ReadI32(id);
                out.emplace_back(category, id);
            }
        }
        position = in.Position();
    }
    return result;
}
