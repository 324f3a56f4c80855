/*
 * Tests for the LZW loaders that read archive entries into scripts, sound buffers, movies, name
 * lists and game records. Each test writes a game folder through the fixture, opens it, and calls
 * loaders by table position or id. A loader returns 1 on success and 0 when its entry is missing,
 * empty or cannot be read, leaving the caller's buffer as it was or marking the record with id -1.
 * ReadArchiveEntry sits beneath them. It picks the data file from an entry's selector and kind
 * letter, bounds the read by the entry and the file, and writes each entry it cannot read to the
 * log sink once.
 */
#include "ArchiveFixture.h"
#include "common/GameSettings.h"
#include "platform/sys/Log.h"
#include "records/ArchiveAnimation.h"
#include "records/ButtonGroup.h"
#include "records/GGClickableMap.h"
#include "support/HeapWatch.h"
#include "support/ScriptWriter.h"

using support::Bytes;
using support::Ints;

namespace {

std::string Text(const GrowBuffer& b)
{
    // Loaders leave the bytes in data, counted by capacity, with size set to 0, so the text is
    // taken up to capacity.
    return std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.capacity));
}

} // namespace

TEST_F(ArchiveTest, LoadsScriptsByIdNotByPosition)
{
    // Replaces the default game with the main part alone plus two scripts. Script 5 is added
    // before script 0, so loading by position would pick the wrong one.
    game = support::ArchiveFolder();
    game.main = support::MinimalGame().main;
    game.AddScript(5, support::ScriptWriter().Text("five").Text("more").Bytes());
    game.AddScript(0, support::ScriptWriter().Text("zero").Bytes());
    Open();
    ASSERT_EQ(lzw.LoadScriptById(0), 1);
    EXPECT_EQ(lzw.script.LineCount(), 1);
    // A loaded script keeps its end line apart from its counted lines.
    EXPECT_TRUE(lzw.script.endLine.Equals("<File End>"));
    ASSERT_EQ(lzw.LoadScriptById(5), 1);
    EXPECT_EQ(lzw.script.LineCount(), 2);
    // Id 6 does not exist, so the call fails and script 5 stays loaded with its two lines.
    EXPECT_EQ(lzw.LoadScriptById(6), 0);
    EXPECT_EQ(lzw.script.LineCount(), 2);
}

TEST_F(ArchiveTest, AScriptOfWhichNoLineCanBeReadIsTakenAsMissing)
{
    // The first record's length runs past the entry: nothing of it can be
    // read, and running it would run nothing for good.
    support::Bytes unreadable = support::ScriptWriter().Text("lost").Bytes();
    // The first record's length byte now claims more bytes than the entry holds.
    unreadable[0] = 0xFF;
    support::Bytes damagedLater = support::ScriptWriter().Text("kept").Text("also kept").Bytes();
    // Appends, after two good records, bytes that form a record which cannot be read.
    for (const uint8_t b : std::initializer_list<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'M'}) damagedLater.push_back(b);
    game = support::ArchiveFolder();
    game.main = support::MinimalGame().main;
    game.AddScript(0, unreadable);
    game.AddScript(1, support::ScriptWriter().Text("one").Bytes());
    game.AddScript(2, damagedLater);
    game.AddScript(3, {});
    Write();

    // Script 0 is the start script and cannot be read, so opening fails. OpenError returns only
    // the message's first line.
    EXPECT_EQ(OpenError(), "開始スクリプトを開けません");
    try {
        // Opens again to inspect the whole message, which names the damaged Arc04.dat entry.
        lzw.OpenArchivesAndStartScript(dir.Path());
    } catch (const ScriptException& e) {
        EXPECT_NE(std::string(e.what()).find("Arc04.dat: damaged"), std::string::npos) << e.what();
    }
    // A switch to it leaves the running script as it was.
    ASSERT_EQ(lzw.LoadScriptById(1), 1);
    // Script 0 cannot be loaded by id either, so the one-line script 1 stays current.
    EXPECT_EQ(lzw.LoadScriptById(0), 0);
    EXPECT_EQ(lzw.script.LineCount(), 1);
    // Damaged further on, the lines before the damage are played; an empty
    // script is no damage.
    ASSERT_EQ(lzw.LoadScriptById(2), 1);
    // Only the two records before the damage are counted.
    EXPECT_EQ(lzw.script.LineCount(), 2);
    ASSERT_EQ(lzw.LoadScriptById(3), 1);
    // An empty entry loads with no lines and still returns 1.
    EXPECT_EQ(lzw.script.LineCount(), 0);
}

TEST_F(ArchiveTest, SoundLoadersFillTheCallersBufferWithTheFileImage)
{
    // Voices 0 to 2 hold text, and voice 3 is an empty entry.
    for (const char* s : {"voice0", "voice1", "voice2"}) game.Add('j', B(s));
    game.Add('j', {});
    game.Add('k', B("effect"));
    game.Add('u', B("music0"));
    Open();

    GrowBuffer buffer;
    buffer.Append("old", 3);
    // Each failure below (position 4 past the table, -1, the empty voice 3, and a missing effect
    // 1) returns 0. The buffer keeps "old" with size 3.
    EXPECT_EQ(lzw.LoadVoice(4, buffer), 0);
    EXPECT_EQ(lzw.LoadVoice(-1, buffer), 0);
    EXPECT_EQ(lzw.LoadVoice(3, buffer), 0);  // empty entry
    EXPECT_EQ(lzw.LoadSoundEffect(1, buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), 3), "old");
    EXPECT_EQ(buffer.size, 3);

    ASSERT_EQ(lzw.LoadVoice(1, buffer), 1);
    EXPECT_EQ(Text(buffer), "voice1");
    // On success the size is reset to 0, and the entry's bytes are counted by capacity.
    EXPECT_EQ(buffer.size, 0);
    ASSERT_EQ(lzw.LoadSoundEffect(0, buffer), 1);
    EXPECT_EQ(Text(buffer), "effect");
    ASSERT_EQ(lzw.LoadMusic(0, buffer), 1);
    EXPECT_EQ(Text(buffer), "music0");
}

TEST_F(ArchiveTest, SoundLoadersTakeNoMoreThanTheStoredBytes)
{
    // A damaged index claims 64 MiB for a voice that stores five bytes, and
    // five bytes for music that stores three.
    game.Add('j', B("voice"), {.unpackedSize = 64 << 20});
    game.Add('u', B("music"), {.storedSize = 3});
    Open();
    GrowBuffer buffer;
    // The capacity follows the five stored bytes, not the 64 MiB claim.
    ASSERT_EQ(lzw.LoadVoice(0, buffer), 1);
    ASSERT_EQ(buffer.capacity, 5);
    EXPECT_EQ(Text(buffer), "voice");
    ASSERT_EQ(lzw.LoadMusic(0, buffer), 1);
    // A stored size of 3 cuts the five music bytes to "mus".
    ASSERT_EQ(buffer.capacity, 3);
    EXPECT_EQ(Text(buffer), "mus");
}

TEST_F(ArchiveTest, OverridesReplaceVoicesMusicAndPicturesFromTheOverrideFile)
{
    for (int i = 0; i < 5; ++i) game.Add('j', B("voice" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) game.Add('u', B("music" + std::to_string(i)));
    game.Add('k', B("effect0"));
    game.Add('b', B("ordinary picture"));
    game.Add('b', B("ordinary picture of kind b"), {.kind = 'b', .selector = 1});
    game.Add('c', B("animation of kind b"), {.kind = 'b'});
    game.Add('c', B("animation of kind c"), {.kind = 'c'});
    game.Add('b', B("picture in 05a"), {.selector = 1});
    game.Add('b', B("picture in 05b"), {.selector = 2});
    game.Add('b', B("bad selector"), {.selector = 3});
    // Voice 4 has two overrides, and the first one added is the one loaded.
    game.AddOverride('j', 4, B("first voice override"));
    game.AddOverride('j', 4, B("second voice override"));
    game.AddOverride('u', 2, B("music override"));
    // Sound effects keep reading from their own file even when an override exists for them.
    game.AddOverride('k', 0, B("effects are not overridden"));
    game.AddOverride('b', 0, B("override picture"));
    Open();
    // overrideIndexLoaded tells that the override index was found and read.
    ASSERT_EQ(lzw.overrideIndexLoaded, 1);

    GrowBuffer buffer;
    ASSERT_EQ(lzw.LoadVoice(4, buffer), 1);
    EXPECT_EQ(Text(buffer), "first voice override");
    ASSERT_EQ(lzw.LoadVoice(3, buffer), 1);
    EXPECT_EQ(Text(buffer), "voice3");
    ASSERT_EQ(lzw.LoadMusic(2, buffer), 1);
    EXPECT_EQ(Text(buffer), "music override");
    ASSERT_EQ(lzw.LoadSoundEffect(0, buffer), 1);
    EXPECT_EQ(Text(buffer), "effect0");

    // The kind letter 'b' marks what comes from the override data file: the
    // override entries of pictures, and an ordinary entry of any media table
    // that carries it, at its own offset there, whatever its selector. Other
    // letters keep to their own "Arc05" file.
    const std::vector<std::pair<const ArchiveMap*, std::string>> reads = {
        {lzw.tables.Entry('b', 0), "ordinary picture"},
        {lzw.tables.Entry('b', 1), "ordinary picture of kind b"},
        {lzw.tables.Entry('c', 0), "animation of kind b"},
        {lzw.tables.Entry('c', 1), "animation of kind c"},
        {lzw.tables.Entry('b', 2), "picture in 05a"},
        {lzw.tables.Entry('b', 3), "picture in 05b"},
        {lzw.tables.Entry('0', 4), "override picture"},
    };
    // Entry('0', 4) is the override index's fifth record, the picture override added after four
    // others. Each read returns its byte count, leaves the bytes in EntryBytes and follows them
    // with a zero byte.
    for (const auto& [entry, text] : reads) {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(lzw.ReadArchiveEntry(*entry, kReadMediaFile, false), static_cast<int32_t>(text.size()));
        EXPECT_EQ(Entry(), text);
        EXPECT_EQ(lzw.EntryBytes()[text.size()], 0);
    }
    // Selector 3 names no data file, and 7 is not a read mode the call accepts. Both fail with -1.
    EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('b', 4), kReadMediaFile, false), -1);
    EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('b', 0), 7, false), -1);
}

TEST_F(ArchiveTest, WithoutTheOverrideIndexEntriesComeFromTheirOwnFiles)
{
    for (int i = 0; i < 3; ++i) game.Add('u', B("music" + std::to_string(i)));
    game.AddOverride('u', 2, B("music override"));
    // The override data is still written, but without its index, so music 2 comes from its own
    // file.
    game.writeOverrideIndex = false;
    Open();
    GrowBuffer buffer;
    ASSERT_EQ(lzw.LoadMusic(2, buffer), 1);
    EXPECT_EQ(Text(buffer), "music2");
}

TEST_F(ArchiveTest, ReadsAreBoundedByTheEntryAndTheFile)
{
    // 3000000000 is above the largest int32_t.
    constexpr uint32_t kHuge = 3000000000u;
    game.Add('v', B("0123456789"), {.storedSize = 10, .unpackedSize = 4});  // raw: 4 bytes at most
    game.Add('v', B("abc"), {.storedSize = 100000, .unpackedSize = 100000});  // past the file end
    game.Add('v', B("abc"), {.storedSize = kHuge, .unpackedSize = kHuge});    // more than can be read
    game.Add('e', Bytes(5000, 'z'), {.unpackedSize = 2000000000});          // claims far more than it holds
    game.Add('j', B("voice"), {.storedSize = 900, .unpackedSize = 900});
    game.Add('j', B("voice"), {.storedSize = kHuge, .unpackedSize = kHuge});
    game.Add('i', B("name"), {.storedSize = kHuge, .unpackedSize = kHuge});
    game.Add('o', B("key picture"), {.selector = 7});  // a selector that names no data file
    Open();
    std::vector<std::string> told;
    plat::sys::SetLogSink([&](const std::string& line) { told.push_back(line); });
    // The raw entry stores 10 bytes but claims 4 unpacked, so the read stops at "0123".
    EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('v', 0), kReadCodeFile, false), 4);
    EXPECT_EQ(Entry(), "0123");
    EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('v', 1), kReadCodeFile, false), -1);
    // Read with true as the last argument, the entry yields the 5000 bytes it holds, not the
    // 2000000000 it claims.
    EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('e', 0), kReadCodeFile, true), 5000);
    GrowBuffer buffer;
    // Repeats every failure. The second pass must add no log line, so each entry is named once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lzw.LoadVoice(0, buffer), 0);
        EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('v', 1), kReadCodeFile, false), -1);
        EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('v', 2), kReadCodeFile, false), -1);
        EXPECT_EQ(lzw.LoadVoice(1, buffer), 0);
        EXPECT_EQ(lzw.ReadArchiveEntry(*lzw.tables.Entry('o', 0), kReadMediaFile, true), -1);
        // Clearing the list makes ReadMediaFileNames read the 'i' entry again. When that entry
        // cannot be read, it leaves one empty name.
        lzw.mediaFileNames.clear();
        lzw.ReadMediaFileNames();
        EXPECT_EQ(lzw.mediaFileNames, std::vector<std::string>{""});
    }
    // No failed voice load allocated the caller's buffer.
    EXPECT_EQ(buffer.data, nullptr);
    plat::sys::SetLogSink(nullptr);
    // Each entry that cannot be read is named once, with its data file when
    // it names one; the file's other entries still read.
    const std::string code = " (" + dir.File("Arc04.dat") + "): ", sounds = " (" + dir.File("Arc06.dat") + "): ";
    const std::string tooLarge = "its unpacked size of 3000000000 bytes is too large to read";
    const struct {
        std::string start, why;
    } lines[] = {
        {"entry 1 of table 'v'" + code + "its bytes ", "lie past the end of its data file"},
        {"entry 0 of table 'j'" + sounds + "its bytes ", "lie past the end of its data file"},
        {"entry 2 of table 'v'" + code, tooLarge},
        {"entry 1 of table 'j'" + sounds, tooLarge},
        {"entry 0 of table 'o': ", "its data file selector 7 names no data file; the game plays without it"},
        {"entry 0 of table 'i'" + sounds, tooLarge},
    };
    // Six lines, in the order the entries first failed, since the repeat pass added none.
    ASSERT_EQ(told.size(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i) {
        EXPECT_EQ(told[i].find(lines[i].start), 0u) << told[i];
        EXPECT_NE(told[i].find(lines[i].why), std::string::npos) << told[i];
    }
}

TEST_F(ArchiveTest, EntriesOfADataFileThatDidNotOpenFailAndTheTerminalIsToldOnce)
{
    game.Add('j', B("voice"));
    game.Add('j', B("another voice"));
    game.Add('q', Ints({1, 1, 1, 5}));
    game.Add('b', B("picture bytes"));
    Write();
    // With the sound and code data files gone and Arc05.dat emptied, the index still lists all
    // four entries.
    Remove("Arc06.dat");
    Remove("Arc04.dat");
    // An index that names more than its data file holds.
    std::FILE* pictures = std::fopen(dir.File("Arc05.dat").c_str(), "wb");
    ASSERT_NE(pictures, nullptr);
    std::fclose(pictures);
    std::vector<std::string> told;
    plat::sys::SetLogSink([&](const std::string& line) { told.push_back(line); });
    lzw.OpenArchives(dir.Path());  // data files are not checked while opening
    EXPECT_TRUE(told.empty());
    GrowBuffer buffer;
    // Both voices fail, but only one line tells that Arc06.dat is missing.
    EXPECT_EQ(lzw.LoadVoice(0, buffer), 0);
    EXPECT_EQ(lzw.LoadVoice(1, buffer), 0);
    std::vector<std::unique_ptr<NestedRecord>> tables;
    // 'q' lives in Arc04.dat, which is reported missing here. The later script load from the same
    // file adds no second line.
    EXPECT_EQ(lzw.LoadNestedTable(tables), 0);
    EXPECT_TRUE(tables.empty());
    // Arc05.dat opened but is empty, so the line names the picture whose bytes lie past its end.
    EXPECT_EQ(lzw.LoadPicture(0, 0, 0), 0);
    EXPECT_EQ(lzw.LoadScriptById(0), 0);
    plat::sys::SetLogSink(nullptr);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[0].find("Arc06.dat is missing"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("Arc04.dat is missing"), std::string::npos) << told[1];
    // The file opened: what is named is the picture whose bytes it lacks.
    EXPECT_NE(told[2].find("picture 0 of table 'b' (" + dir.File("Arc05.dat") + "): its bytes 0 to 15 lie past the end"),
              std::string::npos)
        << told[2];
    // Without Arc04.dat, the start script cannot be opened either.
    EXPECT_EQ(OpenError(), "開始スクリプトを開けません");
}

TEST_F(ArchiveTest, NameListsHoldSafeRelativePaths)
{
    auto name = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Bytes zeroInside = name("bgm01.ogg");
    // A name is cut at its first zero byte, leaving "bgm01.ogg".
    zeroInside.push_back(0);
    zeroInside.push_back('x');
    game.Add('h', zeroInside);
    game.Add('h', name("bgm\\sub\\02.ogg"));
    game.Add('h', name("..\\..\\etc\\passwd"));
    game.Add('h', name("/etc/passwd"));
    game.Add('h', name("C:\\music\\a.ogg"));
    game.Add('h', name("a\\..b\\c.ogg"));
    game.Add('i', name("\x8B\xC8\\op.mpg"));  // 曲\op.mpg in CP932
    game.Add('i', name("\x83\x5C.mpg"));       // ソ.mpg: a trail byte 0x5C is no separator
    Open();
    lzw.ReadBgmFileNames();
    lzw.ReadMediaFileNames();
    // Backslashes become slashes. Names with a ".." part, a leading slash or a drive letter become
    // empty strings but keep their positions. "..b" is an ordinary name.
    EXPECT_EQ(lzw.musicFileNames,
              (std::vector<std::string>{"bgm01.ogg", "bgm/sub/02.ogg", "", "", "", "a/..b/c.ogg"}));
    // In CP932 a 0x5C that follows a lead byte is read as the second byte of the character, not as
    // a separator.
    EXPECT_EQ(lzw.mediaFileNames, (std::vector<std::string>{"曲/op.mpg", "ソ.mpg"}));
}

TEST(MovieScrambling, TouchesBytesAtStepsOfTheCycleValues)
{
    ArchiveKeys keys;
    keys.movieStart = 2;
    keys.movieCycle = {1, 3};
    Bytes bytes(11, 0);
    ScrambleMovieBytes(bytes.data(), bytes.size(), keys);
    // Worked: from start 2 the changed bytes are 2, 5, 6, 9 and 10, by 1, 3, 1, 3 and 1. Each gap
    // is the other cycle value, so 2 + 3 = 5, then 5 + 1 = 6.
    EXPECT_EQ(bytes, (Bytes{0, 0, 1, 0, 0, 3, 1, 0, 0, 3, 1}));
    Bytes shortEntry(2, 7);
    ScrambleMovieBytes(shortEntry.data(), shortEntry.size(), keys);
    // A two-byte entry ends before start 2, so nothing changes.
    EXPECT_EQ(shortEntry, Bytes(2, 7));

    const ArchiveKeys fromFile = ArchiveKeys::FromSettings(
        GameSettings::Parse("movie_scramble_start = 9\nmovie_scramble_cycle = 02 04\n"));
    EXPECT_EQ(fromFile.movieStart, 9u);
    EXPECT_EQ(fromFile.movieCycle, (std::vector<uint8_t>{2, 4}));
    const ArchiveKeys zero = ArchiveKeys::FromSettings(GameSettings::Parse("movie_scramble_cycle = 02 00\n"));
    // A cycle that contains 0 is rejected, and the default cycle is kept.
    EXPECT_EQ(zero.movieCycle, ArchiveKeys{}.movieCycle);
}

TEST_F(ArchiveTest, MoviesAreUnscrambledAndCachedOnce)
{
    Bytes movie(3000);
    // Multiples of 7 make a byte pattern in which any position unscrambled wrongly would show.
    for (size_t k = 0; k < movie.size(); ++k) movie[k] = static_cast<uint8_t>(k * 7);
    game.AddMovie(movie);
    game.AddMovie(B("tiny"));
    Open();
    ASSERT_EQ(lzw.movieIndexLoaded, 1);
    EXPECT_EQ(lzw.movieCache.size(), 2u);
    ASSERT_EQ(lzw.LoadMovie(0), 1);
    EXPECT_EQ(*lzw.GetMovie(0)->Bytes(), movie);
    Remove("Arc08.dat");  // still open; the second load does not read at all
    const auto first = lzw.GetMovie(0);
    // The second load returns the same cached record, so the read is never repeated.
    EXPECT_EQ(lzw.LoadMovie(0), 1);
    EXPECT_EQ(lzw.GetMovie(0), first);
    ASSERT_EQ(lzw.LoadMovie(1), 1);
    EXPECT_EQ(*lzw.GetMovie(1)->Bytes(), B("tiny"));
    // Position 2 is past the two movies, so the load fails and creates no slot.
    EXPECT_EQ(lzw.LoadMovie(2), 0);
    EXPECT_EQ(lzw.movieCache.size(), 2u);
}

// A movie's bytes live while a layer uses it: the last user's release frees
// them, a later load reads the entry again, and the cache lets go of a
// record only when nobody uses it.
TEST_F(ArchiveTest, MovieBytesGoWithTheirLastUserAndComeBackOnTheNextLoad)
{
    game.AddMovie(B("movie bytes"));
    Open();
    ASSERT_EQ(lzw.LoadMovie(0), 1);
    const auto graph = lzw.GetMovie(0);
    // Registers two users of the loaded record.
    graph->AddUser();
    graph->AddUser();
    // A record still in use is left in the cache.
    lzw.DropUnusedMovie(0);
    EXPECT_EQ(lzw.GetMovie(0), graph) << "still used";
    // Release returns the number of users left. When it reaches 0, the bytes are freed.
    EXPECT_EQ(graph->Release(), 1);
    ASSERT_TRUE(graph->Bytes());
    EXPECT_EQ(graph->Release(), 0);
    EXPECT_FALSE(graph->Bytes());
    EXPECT_EQ(graph->Release(), 0) << "a release too many changes nothing";

    ASSERT_EQ(lzw.LoadMovie(0), 1);
    // The emptied record is not refilled. A new record reads the entry again.
    ASSERT_NE(lzw.GetMovie(0), graph);
    EXPECT_EQ(*lzw.GetMovie(0)->Bytes(), B("movie bytes"));
    // With no user, the cache lets the record go, and the next load reads it once more.
    lzw.DropUnusedMovie(0);
    EXPECT_FALSE(lzw.GetMovie(0));
    EXPECT_EQ(lzw.LoadMovie(0), 1);
}

TEST_F(ArchiveTest, NoMovieIsLoadedWithoutTheMovieIndex)
{
    game.AddMovie(B("movie"));
    // The movie data is written without its index, so LoadMovie fails and creates no slot.
    game.writeMovieIndex = false;
    Open();
    EXPECT_EQ(lzw.LoadMovie(0), 0);
    EXPECT_TRUE(lzw.movieCache.empty());
}

TEST_F(ArchiveTest, ClickMapsButtonGroupsAndArchiveAnimations)
{
    game.Add('e', Ints({1, 2, 3, -1}));
    // One group picture (7 at 1,2), background 8, one button with one picture
    // in each list and no rectangles.
    game.Add('d', Ints({1, 7, 1, 2, 8, 0, 0, 1, 1, 20, 3, 4, 5, 1, 21, 6, 7, 0}));
    game.Add('m', Ints({100, 0, 0}));
    Open();

    GGClickableMap map;
    // Only position 0 exists, so position 1 fails and sets entryNumber to -1.
    EXPECT_EQ(lzw.LoadClickMap(1, map), 0);
    EXPECT_EQ(map.entryNumber, -1);
    EXPECT_EQ(lzw.LoadClickMap(0, map), 1);
    EXPECT_EQ(map.entryNumber, 0);

    ButtonGroup group;
    // The third argument is kept in the group as loadValue.
    EXPECT_EQ(lzw.LoadButtonGroup(1, group, 5), 0);
    EXPECT_EQ(group.entryNumber, -1);
    ASSERT_EQ(lzw.LoadButtonGroup(0, group, 5), 1);
    EXPECT_EQ(group.entryNumber, 0);
    EXPECT_EQ(group.loadValue, 5);
    EXPECT_EQ(group.pictureIds, std::vector<int32_t>{7});
    EXPECT_EQ(group.backgroundPicture, 8);
    ASSERT_EQ(group.buttons.size(), 1u);
    EXPECT_EQ(group.buttons[0].picturesA, std::vector<int32_t>{20});
    EXPECT_EQ(group.buttons[0].picturesB, std::vector<int32_t>{21});

    ArchiveAnimation animation;
    EXPECT_EQ(lzw.LoadArchiveAnimation(1, animation), 0);
    EXPECT_EQ(lzw.LoadArchiveAnimation(0, animation), 1);
    // entryBytes ends with size 0, as the sound buffers do.
    EXPECT_EQ(animation.entryBytes.size, 0);

    // Releasing an id the cache never held leaves an empty slot for it.
    lzw.ReleaseAnimation(42);
    ASSERT_EQ(lzw.animationCache.count(42), 1u);
    EXPECT_EQ(lzw.animationCache.at(42), nullptr);
}

TEST_F(ArchiveTest, LayoutEntriesFillALayer)
{
    game.Add('f', Ints({2, 10, 11, 0, 0, 1, 0, 0, 3, 0, 0, 0, 0}));
    game.Add('f', Ints({1, 10, 1, 4, 2, 30, 31, 2, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1, 2, 1, 50, 2, 1, 51}));
    game.Add('f', Ints({1000000000, 10, 11}));  // counts beyond the entry read what is there
    Open();

    LayerLayout a;
    ASSERT_EQ(lzw.LoadLayout(a, 0), 1);
    EXPECT_EQ(a.id, 0);
    // Picture ids start with -1 ahead of the listed 10 and 11. Each listed id gets a 0 in
    // placementCounts and secondPictureMap.
    EXPECT_EQ(a.pictureIds, (std::vector<int32_t>{-1, 10, 11}));
    EXPECT_EQ(a.placementCounts, (std::map<int32_t, int32_t>{{10, 0}, {11, 0}}));
    EXPECT_EQ(a.secondPictureMap, a.placementCounts);
    EXPECT_TRUE(a.clipIndexes.empty());
    EXPECT_TRUE(a.movieIds.empty());
    EXPECT_EQ(a.keyPoints, (std::map<int32_t, std::pair<int32_t, int32_t>>{{0, {0, 0}}}));
    EXPECT_EQ(a.levels, (std::map<int32_t, int32_t>{{0, 3}}));
    EXPECT_EQ(a.fourthValues, (std::map<int32_t, int32_t>{{0, 0}}));
    EXPECT_TRUE(a.alternativePictures.empty());

    LayerLayout b;
    ASSERT_EQ(lzw.LoadLayout(b, 1), 1);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.clipIndexes, std::vector<int32_t>{4});
    EXPECT_EQ(b.movieIds, (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(b.keyPoints.at(1), std::make_pair(9, 10));
    EXPECT_EQ(b.levels.at(1), 11);
    EXPECT_EQ(b.layoutExclusion, 1);
    EXPECT_EQ(b.toneFlag, 1);
    // An insertion keeps a key's first value.
    EXPECT_EQ(b.alternativePictures, (std::map<int32_t, int32_t>{{1, 50}, {2, 1}}));

    LayerLayout c;
    ASSERT_EQ(lzw.LoadLayout(c, 2), 1);
    // The count of 1000000000 is followed only by 10 and 11, so just those are read and the result
    // matches layout a.
    EXPECT_EQ(c.pictureIds, (std::vector<int32_t>{-1, 10, 11}));
    LayerLayout none;
    // Position 3 does not exist, so the call fails and id stays -1.
    EXPECT_EQ(lzw.LoadLayout(none, 3), 0);
    EXPECT_EQ(none.id, -1);
}

TEST_F(ArchiveTest, ClipTablesKeepDefaultsForWhatTheEntryLacks)
{
    // Each 'p' entry starts with valueA, fixedPicture, a third number and a command count. A whole
    // command takes seven numbers.
    game.Add('p', Ints({4, 5, 0, 0}));
    // The first command is 1, 20, 3, 4, 100, -1, -1, and the second is cut after 1, 21, 7.
    Bytes cut = Ints({4, 5, 0, 2, 1, 20, 3, 4, 100, -1, -1, 1, 21, 7});
    game.Add('p', cut);
    game.Add('p', Ints({4, 5, 0, 1, 1, 20, 3, 4, 100, -1, -1, 60, 61}));
    game.Add('p', Ints({4, 5, 0, 2000000000, 1}));
    Open();

    AnimationData empty;
    ASSERT_EQ(lzw.LoadAnimationData(empty, 0), 1);
    EXPECT_EQ(empty.valueA, 4);
    EXPECT_EQ(empty.fixedPicture, 5);
    EXPECT_TRUE(empty.commands.empty());
    EXPECT_EQ(empty.firstVariantPicture, -1);
    EXPECT_EQ(empty.secondVariantPicture, -1);

    AnimationData partial;
    ASSERT_EQ(lzw.LoadAnimationData(partial, 1), 1);
    ASSERT_EQ(partial.commands.size(), 2u);
    const AnimationDataFrame& last = partial.commands[1];
    EXPECT_EQ(std::vector<int32_t>({last.type, last.pictureOrJump, last.a, last.b, last.duration, last.low, last.range}),
              std::vector<int32_t>({1, 21, 7, 0, -1, -1, -1}));
    EXPECT_EQ(partial.firstVariantPicture, -1);

    AnimationData whole;
    ASSERT_EQ(lzw.LoadAnimationData(whole, 2), 1);
    ASSERT_EQ(whole.commands.size(), 1u);
    EXPECT_EQ(whole.commands[0].duration, 100);
    // After the one command, 60 and 61 fill the two variant pictures.
    EXPECT_EQ(whole.firstVariantPicture, 60);
    EXPECT_EQ(whole.secondVariantPicture, 61);

    AnimationData hostile;
    // The entry announces 2000000000 commands but holds a single number after the count, so one
    // partial command is kept.
    ASSERT_EQ(lzw.LoadAnimationData(hostile, 3), 1);
    EXPECT_EQ(hostile.commands.size(), 1u);  // no wholly absent command is appended
    // Position 4 does not exist, so the load fails.
    EXPECT_EQ(lzw.LoadAnimationData(hostile, 4), 0);
}

TEST_F(ArchiveTest, IdListNumberTablesArraysAndPairs)
{
    Bytes ten = Ints({7, 8});
    // Two loose bytes after the numbers are too few for another number and are dropped.
    ten.insert(ten.end(), {1, 2});
    game.Add('l', Ints({99}));
    game.Add('l', ten);  // the last 'l' record wins
    // Two tables: 2 columns by 3 rows, then 3 columns by 1000000 rows with only four numbers
    // present.
    game.Add('q', Ints({2, 2, 3, 40, 41, 50, 51, 60, 61, 3, 1000000, 1, 2, 3, 4}));
    game.Add('t', Ints({3, 2, 1, 10, 11, 1, 9, 5, 2000000000, 2, 1, 2}));
    game.Add('v', Ints({1, 0, 100}));
    game.Add('v', Ints({2, 1, 200, 3, 300}));
    game.Add('v', Ints({1000000, 2, 400}));
    Open();

    std::vector<int32_t> ids;
    ASSERT_EQ(lzw.LoadIdList(ids), 1);
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 8}));

    std::vector<std::unique_ptr<NestedRecord>> tables;
    ASSERT_EQ(lzw.LoadNestedTable(tables), 1);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->columns, 2);
    EXPECT_EQ(tables[0]->rows, 3);
    EXPECT_EQ(tables[0]->values, (std::vector<std::vector<int32_t>>{{40, 41}, {50, 51}, {60, 61}}));
    // 1000000 rows announced, four numbers there: two rows, the last one short.
    EXPECT_EQ(tables[1]->values, (std::vector<std::vector<int32_t>>{{1, 2, 3}, {4}}));

    std::map<int32_t, int32_t> one{{0, 77}}, two;
    std::map<int32_t, std::map<int32_t, int32_t>*> arrays{{1, &one}, {2, &two}};
    ASSERT_EQ(lzw.LoadKeyedLists(arrays), 1);
    // Array 1 receives 10 and 11 for elements 0 and 1. The existing element 0 keeps 77, because an
    // insertion keeps a key's first value.
    EXPECT_EQ(one, (std::map<int32_t, int32_t>{{0, 77}, {1, 11}}));  // element 0 was there already
    EXPECT_EQ(two, (std::map<int32_t, int32_t>{{0, 1}, {1, 2}}));
    EXPECT_EQ(arrays.size(), 2u);  // array 9 does not exist and is not made

    std::vector<std::pair<int32_t, int32_t>> pairs;
    ASSERT_EQ(lzw.LoadPairLists(pairs), 1);
    // The pairs of all 'v' entries are joined in entry order. The third entry announces 1000000
    // pairs but holds one, (2, 400).
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {1, 200}, {3, 300}, {2, 400}}));
}

TEST_F(ArchiveTest, ANumberTableOfHugeRowsHoldsOnlyTheNumbersItHas)
{
    // Found with a damaged sample game: a table claiming two billion columns
    // asked for 8 GiB for its first row.
    game.Add('q', Ints({1, 0x7FFFFFF0, 2, 5, 6, 7}));
    Open();
    // Resets the record of the largest allocation so that Largest covers only this load.
    support::heap::ResetLargest();
    std::vector<std::unique_ptr<NestedRecord>> tables;
    ASSERT_EQ(lzw.LoadNestedTable(tables), 1);
    // No single allocation reaches 1 MiB, because the row grows with the numbers present instead
    // of being sized by its 0x7FFFFFF0 columns.
    EXPECT_LT(support::heap::Largest(), 1u << 20);
    ASSERT_EQ(tables.size(), 1u);
    // The announced column count is still recorded as it stands.
    EXPECT_EQ(tables[0]->columns, 0x7FFFFFF0);
    EXPECT_EQ(tables[0]->values, (std::vector<std::vector<int32_t>>{{5, 6, 7}}));
}

TEST_F(ArchiveTest, TableLoadersWithoutTheirEntriesCreateNothing)
{
    Open();
    std::vector<int32_t> ids;
    // With the minimal game alone, LoadIdList and LoadPairLists return 1 with empty results, while
    // LoadNestedTable and LoadKeyedLists return 0.
    EXPECT_EQ(lzw.LoadIdList(ids), 1);
    EXPECT_TRUE(ids.empty());
    std::vector<std::unique_ptr<NestedRecord>> tables;
    EXPECT_EQ(lzw.LoadNestedTable(tables), 0);
    EXPECT_TRUE(tables.empty());
    std::map<int32_t, std::map<int32_t, int32_t>*> arrays;
    EXPECT_EQ(lzw.LoadKeyedLists(arrays), 0);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    EXPECT_EQ(lzw.LoadPairLists(pairs), 1);
    EXPECT_TRUE(pairs.empty());
}
