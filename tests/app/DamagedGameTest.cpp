// The sample game with one archive file damaged at a time: cut short,
// replaced by random bytes, or declaring huge sizes and counts. The program
// must refuse with one of its messages or play on through a few seconds of
// clicks and keys; it must not crash, allocate more than the damaged bytes
// could justify, or write anything into the game folder.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "AppHarness.h"
#include "archive/ArchiveKeys.h"
#include "archive/Lzss.h"
#include "audio/Sound.h"
#include "platform/sound/SoundDevice.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/HeapWatch.h"
#include "support/OggPages.h"
#include "support/PictureWriter.h"

namespace fs = std::filesystem;
using support::Bytes;

namespace {

constexpr size_t kRecordBytes = 27;
constexpr uint32_t kHuge = 0x7FFFFFF0;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t U32At(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutU32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Every file of a folder with its bytes: what the program may not change.
std::map<std::string, Bytes> Snapshot(const std::string& folder)
{
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? ReadBytes(e.path().string()) : Bytes{};
    return files;
}

const uint8_t kMask = ArchiveKeys{}.digitMask;

// A packed file's two sizes, rewritten in its header.
void SetPackedHeader(Bytes& file, uint32_t unpacked, uint32_t packed)
{
    if (file.size() < kPackedHeaderSize) return;
    Bytes header;
    support::AppendMaskedDigits(header, unpacked, kMask);
    support::AppendMaskedDigits(header, packed, kMask);
    std::copy(header.begin(), header.end(), file.begin());
}

// The data file an entry of the sample game lives in.
std::string DataFileOf(char table)
{
    if (std::string_view("bcno").find(table) != std::string_view::npos) return "Arc05.dat";
    if (std::string_view("hijku").find(table) != std::string_view::npos) return "Arc06.dat";
    return "Arc04.dat";
}

// An entry's content declaring more than it holds: a picture of a huge
// size, a sound whose stream claims fifteen hours (and music whose loop
// numbers ask for everything), a table whose counts are huge.
Bytes Swollen(char table, Bytes entry)
{
    if (std::string_view("bcno").find(table) != std::string_view::npos && !entry.empty() && entry[0] == 'a') {
        std::array<uint32_t, 20> header{};
        header[0] = 0x01000000;   // width
        header[1] = kHuge;        // colour plane
        header[6] = kHuge;        // alpha plane
        header[10] = 6;           // with alpha
        header[13] = 0x01000000;  // height
        header[17] = kHuge;       // side blocks
        return support::PackedPictureBlob(header, Bytes(entry.begin() + std::min<size_t>(entry.size(), 64), entry.end()));
    }
    if (table == 'j' || table == 'k' || table == 'u') {
        const size_t at = table == 'u' ? 12 : 0;
        if (table == 'u')
            for (size_t w = 0; w < 12 && w + 4 <= entry.size(); w += 4) PutU32At(entry, w, 0xFFFFFFFF);
        if (entry.size() >= at + 4 && std::memcmp(entry.data() + at, Sound::kScrambledMagic, 4) == 0) {
            Bytes ogg(entry.begin() + static_cast<std::ptrdiff_t>(at), entry.end());
            Sound::ApplyScrambleKey(ogg.data(), static_cast<int32_t>(ogg.size()), Sound::kDefaultScrambleKey);
            std::memcpy(ogg.data(), "OggS", 4);
            support::SetOggLastGranule(ogg, 15ull * 3600 * 48000);
            ogg = support::ScrambleOgg(ogg);
            std::copy(ogg.begin(), ogg.end(), entry.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (entry.size() >= 44) {
            PutU32At(entry, 4, kHuge);   // RIFF length
            PutU32At(entry, 40, kHuge);  // data length
        }
        return entry;
    }
    for (size_t w = 0; w < 8 && w + 4 <= entry.size(); w += 4) PutU32At(entry, w, kHuge);
    return entry;
}

// Rewrites every entry of one data file through `swell`, and the index
// ("Arc01.dat") to the entries' new places and sizes.
void SwellEntries(const std::string& folder, const std::string& dataFile)
{
    Bytes packedIndex = ReadBytes(folder + "/Arc01.dat");
    Bytes index;
    ASSERT_TRUE(UnpackPackedFile(packedIndex.data(), packedIndex.size(), kMask, index));
    const Bytes data = ReadBytes(folder + "/" + dataFile);
    Bytes rebuilt;
    for (size_t at = 0; at + kRecordBytes <= index.size(); at += index[at + 20] == 'w' ? kRecordBytes + 1 : kRecordBytes) {
        const char table = static_cast<char>(index[at + 20]);
        if (DataFileOf(table) != dataFile || index[at + 26] != 0) continue;
        const uint32_t unpacked = U32At(index, at + 8), stored = U32At(index, at + 12), offset = U32At(index, at + 16);
        ASSERT_LE(static_cast<uint64_t>(offset) + stored, data.size());
        const bool packed = support::ArchiveFolder::IsPackedTable(table);
        Bytes entry(data.begin() + offset, data.begin() + offset + stored);
        if (packed) {
            Bytes out(unpacked);
            out.resize(LzssDecode(entry.data(), entry.size(), out.data(), out.size()));
            entry = out;
        }
        entry = Swollen(table, entry);
        const Bytes kept = packed ? support::LzssPack(entry) : entry;
        PutU32At(index, at + 8, static_cast<uint32_t>(entry.size()));
        PutU32At(index, at + 12, static_cast<uint32_t>(kept.size()));
        PutU32At(index, at + 16, static_cast<uint32_t>(rebuilt.size()));
        rebuilt.insert(rebuilt.end(), kept.begin(), kept.end());
    }
    WriteBytes(folder + "/" + dataFile, rebuilt);
    WriteBytes(folder + "/Arc01.dat", support::PackedFile(index, kMask));
}

// Every record of an index claims a huge size: the unpacked size for even
// records, the stored size for odd ones.
void SwellIndex(Bytes& file)
{
    Bytes index;
    if (!UnpackPackedFile(file.data(), file.size(), kMask, index)) return;
    size_t n = 0;
    for (size_t at = 0; at + kRecordBytes <= index.size(); at += index[at + 20] == 'w' ? kRecordBytes + 1 : kRecordBytes)
        PutU32At(index, at + (n++ % 2 ? 12 : 8), kHuge);
    file = support::PackedFile(index, kMask);
}

enum class Damage { kEmpty, kCutInHeader, kCutInHalf, kRandom, kHugeHeader, kHugeEntries };

struct Case {
    const char* file;
    Damage damage;
};

std::string Name(const Case& c)
{
    static const char* const names[] = {"Empty", "CutInHeader", "CutInHalf", "Random", "HugeHeader", "HugeEntries"};
    std::string file = c.file;
    return file.substr(0, file.find('.')) + names[static_cast<int>(c.damage)];
}

class DamagedGame : public AppHarness, public ::testing::WithParamInterface<Case> {
protected:
    void CopySampleGame()
    {
        for (const auto& e : fs::directory_iterator(OSTREVANE_DEMO_GAME_DIR))
            if (e.path().filename().string().rfind("Arc", 0) == 0)
                fs::copy_file(e.path(), fs::path(game.Path()) / e.path().filename());
    }

    // The damage applied to one file; the size it leaves.
    size_t Apply(const Case& c)
    {
        const std::string path = game.File(c.file);
        Bytes bytes = ReadBytes(path);
        switch (c.damage) {
        case Damage::kEmpty: bytes.clear(); break;
        case Damage::kCutInHeader: bytes.resize(std::min<size_t>(bytes.size(), 10)); break;
        case Damage::kCutInHalf: bytes.resize(bytes.size() / 2); break;
        case Damage::kRandom: {
            std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>()(c.file) & 0xFFFFFFFF));
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            break;
        }
        case Damage::kHugeHeader:
            // A packed file's unpacked size, and the map images' lengths
            // after the title's configuration.
            if (std::string(c.file) == "Arc00.dat" && bytes.size() >= kPackedHeaderSize) {
                Bytes records;
                size_t end = 0;
                if (UnpackPackedFile(bytes.data(), bytes.size(), kMask, records, &end) && end + 8 <= bytes.size()) {
                    Bytes digits;
                    support::AppendMaskedDigits(digits, 99999999, kMask);
                    std::copy(digits.begin(), digits.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
                }
            }
            // The unpacked size is the one a reader might trust; the packed
            // size stays, or the file would be refused as cut short.
            if (bytes.size() >= kPackedHeaderSize)
                SetPackedHeader(bytes, 99999999, static_cast<uint32_t>(DecodeMaskedDigits(bytes.data() + 8, kMask)));
            break;
        case Damage::kHugeEntries:
            if (std::string(c.file) == "Arc01.dat") {
                SwellIndex(bytes);
                break;
            }
            SwellEntries(game.Path(), c.file);
            return ReadBytes(path).size();
        }
        WriteBytes(path, bytes);
        return bytes.size();
    }

    struct Run {
        bool started = false;
        size_t largest = 0;
    };

    // Starts the game and plays about five seconds: clicks turn the pages,
    // the digit keys answer the choice.
    Run Play(int passes)
    {
        // Saves go to the data folder, so that nothing may appear in the game
        // folder even where it could be written.
        app->systemProgramFolders = {game.Path()};
        Run run;
        support::heap::ResetLargest();
        run.started = app->StartUp();
        for (int i = 0; run.started && i < passes; ++i) {
            clock.Advance(16);
            if (i % 25 == 0) {
                Win().PostMessage(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(500, 400));
                Win().PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 400));
            }
            if (i % 40 == 20) Win().PostMessage(plat::WM_KEYDOWN, '1', 0);
            if (!app->RunOnePass()) break;
        }
        run.largest = support::heap::Largest();
        return run;
    }

    // A box the program may show: its start-up refusal, a script's error,
    // a picture it could not read, or its notices.
    static bool Expected(const plat::FakeMessageBox& box)
    {
        return box.caption.rfind("初期起動エラー ", 0) == 0 || box.caption == "エラー" ||
               box.text.rfind("COM, Picture load errer.", 0) == 0 || box.text.rfind("セーブデータは", 0) == 0 ||
               box.text.rfind(plat::sound::SystemOutputName(), 0) == 0;
    }
};

} // namespace

TEST_F(DamagedGame, TheIntactSampleGamePlaysWithoutComplaint)
{
    CopySampleGame();
    const Run run = Play(300);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(Win().destroyed);
    for (const auto& box : Win().boxes)
        EXPECT_TRUE(box.text.rfind("セーブデータは", 0) == 0 || box.text.rfind(plat::sound::SystemOutputName(), 0) == 0) << box.text;
}

TEST_P(DamagedGame, RefusesOrPlaysOnWithinItsBytesAndLeavesTheFolderAsItWas)
{
    CopySampleGame();
    const size_t size = Apply(GetParam());
    const auto before = Snapshot(game.Path());
    const Run run = Play(300);
    // A refused start shows the start-up error and fails; a game that
    // started plays on, with at most a script's error on the screen.
    if (app->executive.startupComplete == 0) {
        EXPECT_FALSE(run.started);
        EXPECT_TRUE(Win().destroyed);
        EXPECT_NE(app->ExitStatus(), 0);
        ASSERT_FALSE(Win().boxes.empty());
        EXPECT_EQ(Win().boxes.back().caption.rfind("初期起動エラー ", 0), 0u) << Win().boxes.back().caption;
        EXPECT_FALSE(Win().boxes.back().text.empty());
    } else {
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(Win().destroyed);
    }
    for (const auto& box : Win().boxes) EXPECT_TRUE(Expected(box)) << box.caption << ": " << box.text;
    // No allocation beyond twice the largest the intact game makes (a
    // texture of 1024 x 1024) and what the damaged file could unpack to.
    EXPECT_LE(run.largest, (8u << 20) + LzssMaxUnpacked(size));
    app.reset();
    EXPECT_TRUE(Snapshot(game.Path()) == before) << "the game folder changed";
}

INSTANTIATE_TEST_SUITE_P(
    EachArchive, DamagedGame,
    ::testing::Values(Case{"Arc00.dat", Damage::kEmpty}, Case{"Arc00.dat", Damage::kCutInHeader},
                      Case{"Arc00.dat", Damage::kCutInHalf}, Case{"Arc00.dat", Damage::kRandom},
                      Case{"Arc00.dat", Damage::kHugeHeader}, Case{"Arc01.dat", Damage::kEmpty},
                      Case{"Arc01.dat", Damage::kCutInHeader}, Case{"Arc01.dat", Damage::kCutInHalf},
                      Case{"Arc01.dat", Damage::kRandom}, Case{"Arc01.dat", Damage::kHugeHeader},
                      Case{"Arc01.dat", Damage::kHugeEntries}, Case{"Arc02.dat", Damage::kEmpty},
                      Case{"Arc02.dat", Damage::kCutInHeader}, Case{"Arc02.dat", Damage::kRandom},
                      Case{"Arc02.dat", Damage::kHugeHeader}, Case{"Arc03.dat", Damage::kEmpty},
                      Case{"Arc03.dat", Damage::kRandom}, Case{"Arc03.dat", Damage::kHugeHeader},
                      Case{"Arc04.dat", Damage::kEmpty}, Case{"Arc04.dat", Damage::kCutInHeader},
                      Case{"Arc04.dat", Damage::kCutInHalf}, Case{"Arc04.dat", Damage::kRandom},
                      Case{"Arc04.dat", Damage::kHugeEntries}, Case{"Arc05.dat", Damage::kEmpty},
                      Case{"Arc05.dat", Damage::kCutInHeader}, Case{"Arc05.dat", Damage::kCutInHalf},
                      Case{"Arc05.dat", Damage::kRandom}, Case{"Arc05.dat", Damage::kHugeEntries},
                      Case{"Arc06.dat", Damage::kEmpty}, Case{"Arc06.dat", Damage::kCutInHeader},
                      Case{"Arc06.dat", Damage::kCutInHalf}, Case{"Arc06.dat", Damage::kRandom},
                      Case{"Arc06.dat", Damage::kHugeEntries}),
    [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });
