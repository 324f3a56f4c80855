/*
 * Builds the byte images of an archive folder in memory and writes them to disk. LzssPack
 * compresses the data, and PackedFile puts the masked size header in front of it. ArchiveFolder
 * sends each entry to a data file chosen by its table and appends a fixed-layout record to one of
 * its index buffers. Entries are appended in call order, so each record's offset is the data
 * file's length just before its bytes went in. Write packs every index and writes all files at
 * once, so every Add call must come before it.
 */
#include "support/ArchiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "archive/ArchiveIndex.h"
#include "archive/ArchiveSettings.h"
#include "support/ScriptWriter.h"

namespace support {

namespace {

// The ring holds 4096 bytes and 12 bits address a slot in it. A source at most 4095 bytes back is
// still in the ring, and lengths 3 to 18 fit in 4 bits when stored as length minus 3.
constexpr size_t kWindow = 4096;
constexpr size_t kMaxDistance = kWindow - 1;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr int kChainDepth = 48;
// Hash3 spreads three bytes over 15 bits, giving 32768 chain heads; the mask drops the high bits
// of the first byte, which is shifted by 10.
constexpr size_t kHashSize = 1 << 15;

inline uint32_t Hash3(const uint8_t* p)
{
    return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & (kHashSize - 1);
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

Bytes LzssPack(const uint8_t* data, size_t size)
{
    Bytes out;
    out.reserve(size + size / 8 + 16);
    // head holds the newest position for each hash, and prev holds the previous position with the
    // same hash. prev is indexed by position modulo the window, so a slot is overwritten once a
    // chain reaches back more than 4096 bytes.
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(kWindow, -1);
    auto insert = [&](size_t pos) {
        // The last two positions are never inserted because Hash3 reads three bytes.
        if (size - pos < kMinMatch) return;
        const uint32_t h = Hash3(data + pos);
        prev[pos % kWindow] = head[h];
        head[h] = static_cast<int64_t>(pos);
    };

    // Each flag byte covers the next eight items, low bit first: a set bit marks a literal and a
    // clear bit marks a two-byte match. bit starts at 8 so that the first item opens a flag byte.
    size_t flagAt = 0;
    int bit = 8;
    size_t j = 0;
    while (j < size) {
        if (bit == 8) {
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t bestLength = 0, bestSource = 0;
        if (size - j >= kMinMatch) {
            const size_t limit = std::min(kMaxMatch, size - j);
            int64_t s = head[Hash3(data + j)];
            for (int depth = 0; s >= 0 && depth < kChainDepth; ++depth) {
                const size_t source = static_cast<size_t>(s);
                // Chains run from newest to oldest, so once one source is too far back, every
                // later one is too.
                if (j - source > kMaxDistance) break;
                size_t k = 0;
                while (k < limit && data[source + k] == data[j + k]) ++k;
                if (k > bestLength) {
                    bestLength = k;
                    bestSource = source;
                    // A full-limit match cannot be beaten, so the search stops there; otherwise up
                    // to 48 candidates are tried and the first longest one wins.
                    if (k == limit) break;
                }
                const int64_t next = prev[source % kWindow];
                if (next >= s) break;  // the slot was reused by a newer position
                s = next;
            }
        }
        if (bestLength >= kMinMatch) {
            // The match names a ring slot, not a distance: byte n sits in slot (0xFEE + n) mod
            // 4096. Source 10 gives 0xFF8, and with length 5 the two bytes are 0xF8 and 0xF2 (high
            // nibble 0xF, length minus 3 = 2).
            const uint32_t position = (0xFEE + static_cast<uint32_t>(bestSource)) & 0xFFF;
            out.push_back(static_cast<uint8_t>(position));
            out.push_back(static_cast<uint8_t>((position >> 4 & 0xF0) | (bestLength - kMinMatch)));
            // Positions inside a match are hashed too, so later searches can match into them.
            for (size_t k = 0; k < bestLength; ++k) insert(j + k);
            j += bestLength;
        } else {
            out[flagAt] |= static_cast<uint8_t>(1 << bit);
            out.push_back(data[j]);
            insert(j);
            ++j;
        }
        ++bit;
    }
    return out;
}

void AppendMaskedDigits(Bytes& out, uint32_t value, uint8_t mask)
{
    // The digits are the numbers 0 to 9, not characters. For example, 1234 gives 0,0,0,0,1,2,3,4,
    // and each of these is XOR-ed with the mask.
    if (value > 99999999) throw std::invalid_argument("eight digits hold at most 99999999");
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08u", value);
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>((digits[k] - '0') ^ mask));
}

Bytes PackedFile(const Bytes& data, uint8_t mask)
{
    // The header is 16 bytes: unpacked size, then packed size. An empty input gives just the
    // header with two zero sizes.
    const Bytes packed = LzssPack(data);
    Bytes out;
    AppendMaskedDigits(out, static_cast<uint32_t>(data.size()), mask);
    AppendMaskedDigits(out, static_cast<uint32_t>(packed.size()), mask);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

void AppendIndexRecord(Bytes& out, const IndexRecord& r)
{
    // Five 32-bit words (a leading zero, the id, the two sizes and the offset) make 20 bytes.
    // Table and kind take one byte each, the index four and the selector one, for 27 bytes in all.
    AppendU32(out, 0);
    AppendU32(out, static_cast<uint32_t>(r.id));
    AppendU32(out, r.unpackedSize);
    AppendU32(out, r.storedSize);
    AppendU32(out, r.offset);
    out.push_back(static_cast<uint8_t>(r.table));
    out.push_back(static_cast<uint8_t>(r.kind));
    AppendU32(out, static_cast<uint32_t>(r.index));
    out.push_back(r.selector);
    if (r.table == 'w') out.push_back(r.flag);
}

Bytes Ints(const std::vector<int32_t>& values)
{
    Bytes out;
    for (int32_t v : values) AppendU32(out, static_cast<uint32_t>(v));
    return out;
}

Bytes Ints(std::initializer_list<int32_t> values) { return Ints(std::vector<int32_t>(values)); }

void AppendLayoutNumber(std::string& out, int32_t value)
{
    // The value is written as two base-254 digits, with zero written as 0xFF so that no byte is
    // zero. For example, 300 gives 1 and 46, 254 gives 1 and 0xFF, and 10 gives 0xFF and 10.
    const int32_t hi = value / 254, lo = value % 254;
    out.push_back(static_cast<char>(hi == 0 ? 0xFF : hi));
    out.push_back(static_cast<char>(lo == 0 ? 0xFF : lo));
}

std::string EncodeSettingValue(int32_t value)
{
    // For -1 no value bytes are written, so the tag is followed directly by the field end.
    if (value == -1) return {};
    if (value < 0) throw std::invalid_argument("a setting holds -1 or a value from 0 up");
    if (value == 0) return std::string(1, static_cast<char>(kSettingRestart));
    // A nonzero value is written as value / kSettingMaxAddend full bytes, then the remainder only
    // if it is not zero. With an addend of 200, 450 becomes 200, 200, 50.
    std::string out(static_cast<size_t>(value / kSettingMaxAddend), static_cast<char>(kSettingMaxAddend));
    if (value % kSettingMaxAddend) out.push_back(static_cast<char>(value % kSettingMaxAddend));
    return out;
}

std::string SettingsRecord(const std::vector<SettingValue>& values)
{
    std::string out = "@";
    for (const SettingValue& v : values) {
        out += v.tag;
        out += EncodeSettingValue(v.value);
        out.push_back(static_cast<char>(kSettingFieldEnd));
    }
    return out;
}

Bytes MainArchive::Build(uint8_t mask) const
{
    ScriptWriter text;
    for (const std::string& r : records) text.Raw(Bytes(r.begin(), r.end()));
    Bytes out = PackedFile(text.Bytes(), mask);
    // Map images follow unpacked, each after its own masked size, so an empty image still adds
    // eight bytes.
    for (const Bytes& image : mapImages) {
        AppendMaskedDigits(out, static_cast<uint32_t>(image.size()), mask);
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

bool ArchiveFolder::IsPackedTable(char table)
{
    return std::string_view("bcenop").find(table) != std::string_view::npos;
}

ArchiveFolder::DataFile& ArchiveFolder::FileFor(char table, uint8_t selector)
{
    std::string name;
    // Selector 1 or 2 picks Arc05a or Arc05b; any other selector, 0 included, picks Arc05.
    if (std::string_view("bcno").find(table) != std::string_view::npos)
        name = selector == 1 ? "Arc05a.dat" : selector == 2 ? "Arc05b.dat" : "Arc05.dat";
    else if (std::string_view("hijku").find(table) != std::string_view::npos)
        name = "Arc06.dat";
    else if (table == 'y')
        name = "Arc08.dat";
    else if (table == '0')
        name = "Arc10.dat";
    else
        name = "Arc04.dat";
    // Data files are created on first use. The returned reference points into files_, so it is
    // valid only until a call creates another file.
    for (DataFile& f : files_)
        if (f.name == name) return f;
    files_.push_back(DataFile{name, {}});
    return files_.back();
}

void ArchiveFolder::Append(Bytes& index, DataFile& file, char table, const Bytes& bytes, const Options& o,
                           bool packed)
{
    const Bytes stored = packed ? LzssPack(bytes) : bytes;
    IndexRecord r;
    r.table = table;
    r.id = o.id;
    r.kind = o.kind;
    r.index = o.index;
    r.selector = o.selector;
    r.flag = o.flag;
    r.offset = static_cast<uint32_t>(file.bytes.size());
    // A negative Options size means the true size is used. A value from 0 up replaces only what
    // the record says; the stored bytes are unchanged.
    r.storedSize = o.storedSize >= 0 ? static_cast<uint32_t>(o.storedSize) : static_cast<uint32_t>(stored.size());
    r.unpackedSize = o.unpackedSize >= 0 ? static_cast<uint32_t>(o.unpackedSize) : static_cast<uint32_t>(bytes.size());
    file.bytes.insert(file.bytes.end(), stored.begin(), stored.end());
    AppendIndexRecord(index, r);
}

void ArchiveFolder::Add(char table, const Bytes& bytes, Options o)
{
    if (o.indexFile < 1 || o.indexFile > 3) throw std::invalid_argument("index files are 1 to 3");
    // A packed value of -1 follows IsPackedTable, 0 stores the bytes raw, and any other value
    // packs them.
    const bool packed = o.packed < 0 ? IsPackedTable(table) : o.packed != 0;
    // A media entry of kind letter 'b' is read from the override data file
    // whenever the game has an override index, so that is where it lives.
    const bool inOverrideFile = o.kind == 'b' && std::string_view("bcno").find(table) != std::string_view::npos;
    Append(indexes_[o.indexFile - 1], inOverrideFile ? FileFor('0', 0) : FileFor(table, o.selector), table, bytes, o,
           packed);
    // Only Add counts entries, so overrides and movies leave Count unchanged.
    ++counts_[table];
}

int32_t ArchiveFolder::Count(char table) const
{
    const auto it = counts_.find(table);
    return it == counts_.end() ? 0 : it->second;
}

void ArchiveFolder::AddOverride(char table, int32_t index, const Bytes& bytes)
{
    Options o;
    // The record's kind names the replaced table and its index the replaced entry, while its own
    // table is '0'. The bytes are packed as entries of the replaced table would be.
    o.kind = table;
    o.index = index;
    writeOverrideIndex = true;
    Append(overrideIndex_, FileFor('0', 0), '0', bytes, o, IsPackedTable(table));
}

void ArchiveFolder::AddMovie(const Bytes& bytes)
{
    Bytes scrambled = bytes;
    ScrambleMovieBytes(scrambled.data(), scrambled.size(), keys);
    writeMovieIndex = true;
    Append(movieIndex_, FileFor('y', 0), 'y', scrambled, Options{}, false);
}

void ArchiveFolder::AddScript(int32_t id, const Bytes& compiled)
{
    Options o;
    o.id = id;
    Add('a', compiled, o);
}

void ArchiveFolder::Write(const std::string& folder) const
{
    const auto path = [&](const char* name) { return folder + "/" + name; };
    // Arc01 to Arc03 are always written, even with no records, as packed files with zero sizes.
    WriteFile(path("Arc00.dat"), main.Build(keys.digitMask));
    WriteFile(path("Arc01.dat"), PackedFile(indexes_[0], keys.digitMask));
    WriteFile(path("Arc02.dat"), PackedFile(indexes_[1], keys.digitMask));
    WriteFile(path("Arc03.dat"), PackedFile(indexes_[2], keys.digitMask));
    if (writeMovieIndex) WriteFile(path("Arc07.dat"), PackedFile(movieIndex_, keys.digitMask));
    if (writeOverrideIndex) WriteFile(path("Arc09.dat"), PackedFile(overrideIndex_, keys.digitMask));
    for (const char* name : {"Arc04.dat", "Arc05.dat", "Arc05a.dat", "Arc05b.dat", "Arc06.dat"}) {
        const auto it = std::find_if(files_.begin(), files_.end(), [&](const DataFile& f) { return f.name == name; });
        WriteFile(path(name), it == files_.end() ? Bytes{} : it->bytes);
    }
    // Arc08 and Arc10 are written only when their flag is set. Entries that Add puts into Arc10
    // for kind 'b' therefore reach disk only once writeOverrideIndex is set.
    for (const DataFile& f : files_)
        if ((f.name == "Arc08.dat" && writeMovieIndex) || (f.name == "Arc10.dat" && writeOverrideIndex))
            WriteFile(path(f.name.c_str()), f.bytes);
}

ArchiveFolder MinimalGame()
{
    ArchiveFolder game;
    // The title record ends in byte 0xFE; records 2 to 7 keep their single space.
    game.main.records[0] = "Ostrevane\xFE";
    game.main.records[1] = SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}});
    ScriptWriter script;
    script.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");  // こんにちは
    game.AddScript(0, script.Bytes());
    return game;
}

} // namespace support
