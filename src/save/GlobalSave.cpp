#include "save/GlobalSave.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/ByteReader.h"
#include "common/GameSettings.h"

namespace {

constexpr uint32_t kNoNamedEntries = 0xFFFFFFFF;
// Names of part F are read into 256 bytes with their terminator.
constexpr uint32_t kNameLimit = 255;

class Writer {
public:
    void U32(uint32_t v)
    {
        uint8_t b[4];
        StoreU32LE(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    std::vector<uint8_t> bytes;
};

// Every field of the settings that are 32-bit numbers, in file order, with
// the transparency byte written between them (see Settings below).
template <typename S, typename F> void HeadFields(S& s, F&& field)
{
    field(s.fullscreen);
    field(s.fullscreenMethod);
    field(s.textSpeedMenuId);
    field(s.voiceEnabled);
    field(s.seEnabled);
    field(s.bgmEnabled);
    for (auto& f : s.fonts) field(f);
    field(s.skipScope);
    field(s.ctrlKeyAction);
    field(s.shiftKeyAction);
    field(s.spaceKeyAction);
    field(s.showAllLayers);
}

// Part C: the numbers before the transparency byte, and those after it.
template <typename S, typename F> void SettingsBeforeTransparency(S& s, F&& field)
{
    for (auto* v : {&s.bgmVolume, &s.voiceVolume, &s.seVolume, &s.loopSeVolume, &s.bgVoiceVolume,
                    &s.voiceSkipAtPageTurn, &s.duckSwitch, &s.loopSeOn, &s.characterDelay,
                    &s.configuredCharacterDelay, &s.autoModeDelay, &s.autoMode, &s.faceRedraw, &s.secondTextSwitch,
                    &s.outline, &s.protectBackground})
        field(*v);
}

template <typename S, typename F, typename U> void SettingsAfterTransparency(S& s, F&& field, U&& colour)
{
    colour(s.textColour);
    colour(s.outlineColour);
    for (size_t i = 0; i < s.colourTableA.size(); ++i) {
        colour(s.colourTableA[i]);
        colour(s.colourTableB[i]);
    }
    field(s.skipEffectsOnAdvance);
    field(s.noEffects);
    field(s.confirmQuit);
    for (size_t i = 0; i < s.characterMuted.size(); ++i) {
        field(s.characterMuted[i]);
        field(s.characterVolume[i]);
    }
    field(s.layerSetting);
}

// The bounded reads of a file: each field is taken only while it fits.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : in_(bytes, size) {}
    bool I32(int32_t& v) { return in_.ReadI32(v); }
    bool U32(uint32_t& v) { return in_.ReadU32(v); }
    bool U8(uint8_t& v) { return in_.ReadU8(v); }
    bool Bytes(uint8_t* out, size_t n) { return in_.ReadBytes(out, n); }
    const uint8_t* Take(size_t n)
    {
        if (n > in_.Remaining()) return nullptr;
        const uint8_t* p = in_.Current();
        in_.Skip(n);
        return p;
    }
    size_t Remaining() const { return in_.Remaining(); }

private:
    ByteReader in_;
};

} // namespace

GlobalSaveKeys GlobalSaveKeys::FromSettings(const GameSettings& settings)
{
    GlobalSaveKeys keys;
    const std::vector<uint8_t> fallback(keys.masks.begin(), keys.masks.end());
    const std::vector<uint8_t> masks = settings.GetBytes("global_save_masks", fallback);
    if (masks.size() == keys.masks.size()) std::copy(masks.begin(), masks.end(), keys.masks.begin());
    keys.checkConstant = static_cast<uint32_t>(settings.GetInt("global_save_check", keys.checkConstant));
    const char* names[4] = {"identity_version", "identity_owner", "identity_product", "identity_service_pack"};
    for (size_t k = 0; k < 4; ++k) keys.identity[k] = settings.Get(names[k]).value_or("");
    return keys;
}

GlobalSaveStamp::GlobalSaveStamp() { lengths.fill(kFieldBytes); }

void GlobalSaveStamp::Capture(const GlobalSaveKeys& keys)
{
    for (size_t k = 0; k < 4; ++k) {
        strings[k].fill(0);
        const std::string& text = keys.identity[k];
        const size_t n = std::min<size_t>(text.size(), kFieldBytes - 1);
        std::memcpy(strings[k].data(), text.data(), n);
        lengths[k] = text.empty() ? 0 : static_cast<uint32_t>(n + 1);
    }
    Encode(keys.masks);
}

void GlobalSaveStamp::Encode(const std::array<uint8_t, 4>& masks)
{
    for (size_t k = 0; k < 4; ++k) {
        const uint32_t n = std::min(lengths[k], kFieldBytes);
        for (uint32_t j = 0; j < n; ++j) mirrors[k][j] = strings[k][n - 1 - j] ^ masks[k];
    }
}

bool GlobalSaveStamp::Verify(const std::array<uint8_t, 4>& masks) const
{
    for (size_t k = 0; k < 4; ++k) {
        const uint32_t n = lengths[k];
        if (n > kFieldBytes) return false;
        for (uint32_t j = 0; j < n; ++j)
            if (strings[k][j] != (mirrors[k][n - 1 - j] ^ masks[k])) return false;
    }
    return true;
}

uint32_t GlobalSaveCheckWord(uint32_t constant, uint32_t setFlags, uint32_t launchCount)
{
    // Multiplying by an odd number is invertible, so a reader that knows the
    // constant and the counter recovers the number of set flags exactly.
    return (constant ^ (launchCount * 0x9E3779B1u)) + setFlags * 0x85EBCA77u;
}

std::vector<uint8_t> WriteGlobalSaveBytes(const GlobalSave& save, const std::vector<const ReadFlagTable*>& tables,
                                          const GlobalSaveKeys& keys)
{
    Writer out;
    const GlobalSettings& s = save.settings;
    out.U32(save.version);
    out.U32(save.launchCount);
    HeadFields(s, [&](const int32_t& v) { out.I32(v); });

    out.U32(static_cast<uint32_t>(tables.size()));
    for (const ReadFlagTable* table : tables) {
        // Lines after the last read one read as unread whether they are
        // written or not, so the table ends at its last read line. (A line
        // merely looked up may carry any number, even one from a damaged
        // save; it must not make the file huge.)
        const int32_t last = table ? std::max(table->LargestReadLine(), 0) : 0;
        out.I32(last);
        for (int32_t line = 1; line <= last; ++line) out.bytes.push_back(table->Flag(line));
    }

    for (int32_t v : save.globals) out.I32(v);

    const int32_t k = std::max(save.flagCount, 0);
    out.I32(k);
    uint32_t set = 0;
    for (int32_t i = 0; i < k; i += 8) {
        uint8_t byte = 0;
        for (int32_t bit = 0; bit < 8 && i + bit < k; ++bit) {
            const size_t at = static_cast<size_t>(i + bit);
            if (at < save.flags.size() && save.flags[at] != 0) {
                byte = static_cast<uint8_t>(byte | 1u << bit);
                ++set;
            }
        }
        out.bytes.push_back(byte);
    }
    out.U32(GlobalSaveCheckWord(keys.checkConstant, set, save.launchCount));

    SettingsBeforeTransparency(s, [&](const int32_t& v) { out.I32(v); });
    out.bytes.push_back(s.transparency);
    SettingsAfterTransparency(s, [&](const int32_t& v) { out.I32(v); }, [&](const uint32_t& v) { out.U32(v); });

    const GlobalSaveStamp& stamp = save.stamp;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t n = std::min(stamp.lengths[i], GlobalSaveStamp::kFieldBytes);
        out.U32(n);
        out.Bytes(stamp.mirrors[i].data(), n);
    }
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t n = std::min(stamp.lengths[i], GlobalSaveStamp::kFieldBytes);
        out.U32(n);
        out.Bytes(stamp.strings[i].data(), n);
    }

    out.I32(s.refreshRate);
    out.I32(s.textureFilter);

    if (save.additionalData) {
        out.U32(static_cast<uint32_t>(save.namedEntries.size()));
        for (const NamedEntry& e : save.namedEntries) {
            const size_t n = std::min<size_t>(e.name.size(), kNameLimit);
            out.U32(static_cast<uint32_t>(n));
            out.Bytes(reinterpret_cast<const uint8_t*>(e.name.data()), n);
            out.I32(e.value);
        }
    } else {
        out.U32(kNoNamedEntries);
    }
    for (int32_t id : save.callList) out.I32(id);
    return std::move(out.bytes);
}

GlobalSaveRead ReadGlobalSaveBytes(const uint8_t* bytes, size_t size, int32_t globalCount, const GlobalSaveKeys& keys,
                                   GlobalSave& save, std::vector<ReadFlagTable>& tables)
{
    GlobalSaveRead result;
    Reader in(bytes, size);
    GlobalSave read = save;
    std::vector<ReadFlagTable> readTables;

    // Up to and including the check word, a file that ends or disagrees is
    // not recognised at all.
    result.verdict = GlobalSaveVerdict::Unrecognised;
    bool ok = in.U32(read.version) && in.U32(read.launchCount);
    HeadFields(read.settings, [&](int32_t& v) { ok = ok && in.I32(v); });
    // The tables and the flags are only located here: nothing is built from
    // a file before its check word agrees.
    uint32_t n = 0;
    ok = ok && in.U32(n);
    struct Lines {
        const uint8_t* flags;
        uint32_t count;
    };
    std::vector<Lines> tableLines;
    for (uint32_t t = 0; ok && t < n; ++t) {
        uint32_t m = 0;
        const uint8_t* lineFlags = nullptr;
        ok = in.U32(m) && m <= INT32_MAX && (lineFlags = in.Take(m)) != nullptr;
        if (ok) tableLines.push_back({lineFlags, m});
    }
    read.globals.assign(static_cast<size_t>(std::max(globalCount, 0)) + 1, 0);
    for (int32_t& v : read.globals) ok = ok && in.I32(v);
    uint32_t k = 0;
    ok = ok && in.U32(k) && k <= INT32_MAX;
    const size_t flagByteCount = (static_cast<size_t>(k) + 7) / 8;
    const uint8_t* flagBytes = ok ? in.Take(flagByteCount) : nullptr;
    ok = ok && flagBytes != nullptr;
    // Every bit of the last byte counts, as every bit of it is applied.
    uint32_t set = 0;
    for (size_t i = 0; ok && i < flagByteCount; ++i) set += static_cast<uint32_t>(std::popcount(flagBytes[i]));
    uint32_t check = 0;
    ok = ok && in.U32(check);
    // The writer used the counter as the file holds it; this run works one
    // further.
    read.launchCount += 1;
    if (!ok || check != GlobalSaveCheckWord(keys.checkConstant, set, read.launchCount - 1)) return result;

    for (const Lines& lines : tableLines) {
        ReadFlagTable& table = readTables.emplace_back();
        for (uint32_t line = 1; line <= lines.count; ++line) table[static_cast<int32_t>(line)] = lines.flags[line - 1];
    }
    read.flagCount = static_cast<int32_t>(k);
    read.flags.assign(flagByteCount * 8, 0);
    for (size_t i = 0; i < read.flags.size(); ++i) read.flags[i] = (flagBytes[i / 8] >> (i % 8)) & 1;

    // From the check word to the first value of part E, damage calls for
    // deleting the file.
    result.verdict = GlobalSaveVerdict::DeleteAndRestart;
    GlobalSettings& s = read.settings;
    SettingsBeforeTransparency(s, [&](int32_t& v) { ok = ok && in.I32(v); });
    ok = ok && in.U8(s.transparency);
    SettingsAfterTransparency(s, [&](int32_t& v) { ok = ok && in.I32(v); }, [&](uint32_t& v) { ok = ok && in.U32(v); });
    GlobalSaveStamp& stamp = read.stamp;
    std::array<uint32_t, 4> mirrorLengths{};
    for (size_t i = 0; ok && i < 4; ++i)
        ok = in.U32(mirrorLengths[i]) && mirrorLengths[i] <= GlobalSaveStamp::kFieldBytes &&
             in.Bytes(stamp.mirrors[i].data(), mirrorLengths[i]);
    for (size_t i = 0; ok && i < 4; ++i)
        ok = in.U32(stamp.lengths[i]) && stamp.lengths[i] == mirrorLengths[i] &&
             in.Bytes(stamp.strings[i].data(), stamp.lengths[i]);
    ok = ok && in.I32(s.refreshRate);
    if (!ok || !stamp.Verify(keys.masks)) return result;

    // The rest may be missing; what is there must be whole.
    result.verdict = GlobalSaveVerdict::Accepted;
    result.textureFilterRead = in.I32(s.textureFilter);
    if (!result.textureFilterRead) s.textureFilter = save.settings.textureFilter;
    if (result.textureFilterRead) {
        std::vector<NamedEntry> entries;
        bool whole = true;
        if (read.additionalData) {
            uint32_t count = 0;
            whole = in.U32(count);
            for (uint32_t e = 0; whole && e < count; ++e) {
                uint32_t length = 0;
                const uint8_t* name = nullptr;
                whole = in.U32(length);
                if (whole && length > kNameLimit) {
                    result.verdict = GlobalSaveVerdict::DeleteAndRestart;
                    return result;
                }
                NamedEntry entry;
                whole = whole && (name = in.Take(length)) != nullptr && in.I32(entry.value);
                if (whole) entry.name.assign(reinterpret_cast<const char*>(name), length);
                if (whole) entries.push_back(std::move(entry));
            }
        } else {
            uint32_t none = 0;
            whole = in.U32(none);
        }
        result.namedEntriesRead = whole;
        // A value read goes to the game's entry of that name; names the
        // game does not have are passed over.
        for (const NamedEntry& e : whole ? entries : std::vector<NamedEntry>{}) {
            const auto it = std::find_if(read.namedEntries.begin(), read.namedEntries.end(),
                                         [&](const NamedEntry& own) { return own.name == e.name; });
            if (it != read.namedEntries.end()) it->value = e.value;
        }
        if (whole) {
            std::array<int32_t, 10> ids{};
            bool all = true;
            for (int32_t& id : ids) all = all && in.I32(id);
            result.callListRead = all;
            if (all) read.callList = ids;
        }
    }
    save = std::move(read);
    tables = std::move(readTables);
    return result;
}
