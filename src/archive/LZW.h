#pragma once
// The archive object: the open archive files of the game folder, the title's
// configuration, the entry tables by letter, and the caches.
//
// Files of the game folder:
//   "Arc00.dat"  packed configuration text, then two clickable-map images
//   "Arc01.dat", "Arc02.dat", "Arc03.dat"  packed index files (required)
//   "Arc07.dat"  packed movie index (optional), data in "Arc08.dat"
//   "Arc09.dat"  packed override index (optional), data in "Arc10.dat"
//   "Arc04.dat"  scripts and tables; "Arc05.dat", "Arc05a.dat", "Arc05b.dat"
//   pictures and other packed media; "Arc06.dat" sounds and file names.
// Names are matched without regard to case. The data files stay open for
// the whole run. Every read shares one scratch state: the bytes of an entry
// stay valid only until the next read.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/AnimationData.h"
#include "archive/ArchiveIndex.h"
#include "archive/ArchiveKeys.h"
#include "archive/ArchiveMap.h"
#include "archive/ArchiveSettings.h"
#include "archive/CAnimation.h"
#include "archive/CPicture.h"
#include "archive/MovieGraph.h"
#include "archive/TableRecords.h"
#include "common/GrowBuffer.h"
#include "common/ScriptFile.h"
#include "platform/sys/Files.h"

class ArchiveAnimation;
class ButtonGroup;
class GGClickableMap;
namespace plat {
class Window;
}

// Where ReadArchiveEntry reads from.
enum ArchiveReadKind : int32_t {
    kReadCodeFile = 1,   // "Arc04.dat", raw or packed as the caller says
    kReadMediaFile = 2,  // "Arc05.dat"/"Arc05a.dat"/"Arc05b.dat" by selector, always packed
    kReadMovieFile = 3,  // "Arc08.dat", always raw
};

class LZW {
public:
    LZW();
    virtual ~LZW();
    LZW(const LZW&) = delete;
    LZW& operator=(const LZW&) = delete;

    // --- Opening ---------------------------------------------------------
    // Opens everything in the folder and loads script 0; throws
    // ScriptException on failure.
    void OpenArchivesAndStartScript(const std::string& folder);
    // Opens the archive files in their fixed order, fills the configuration
    // and the entry tables; throws ScriptException when a required file
    // cannot be read.
    void OpenArchives(const std::string& folder);
    // Reads "Arc00.dat" into records and the two map images; 1, or 0 when
    // the file cannot be read or is malformed.
    // `readError` (when given) receives the errno value of a file that
    // could not be read, 0 when it was read.
    int LoadMainArchive(ScriptFile& records, const std::string& path, int* readError = nullptr);
    // Reads a packed file whole and appends its unpacked bytes to out; 1, or
    // 0 (out unchanged) when it cannot be read or is malformed.
    int LoadPackedFile(GrowBuffer& out, const std::string& path, int* readError = nullptr);
    // Files the records of one unpacked index file into the tables and
    // creates the empty cache slots of its pictures, animations and movies.
    void ParseIndex(const GrowBuffer& blob);
    // Parses settingsText into the settings and the fields derived from them.
    void ParseArchiveSettings();

    // --- Entries ---------------------------------------------------------
    // Reads one entry. Packed: the unpacked count; raw: the bytes read. The
    // bytes are in EntryBytes(), followed by one zero byte, until the next
    // read. -1 when the entry cannot be read (unknown kind or selector, data
    // file not open, bytes outside the file, too large to read); the
    // terminal is told of a damaged entry once.
    int32_t ReadArchiveEntry(const ArchiveMap& entry, int32_t kind, bool packed);
    const uint8_t* EntryBytes() const { return output_.data(); }
    // The first time picture id of table 'b' cannot be shown, one line on
    // the terminal that names it, the data file it comes from and why; the
    // game goes on without it.
    void TellUnshownPicture(int32_t id, const std::string& why);
    // The same for a picture whose image file the texture loader cannot read.
    void TellUnreadableTexture(int32_t id, size_t fileBytes);
    int32_t EntrySize() const { return outputSize_; }
    // Empties the scratch buffers; every read starts with it.
    void FreeLzssBuffers();
    // Gives the scratch's room back as well: reads come in bursts (a script
    // step's pictures), and between them, while a page waits, it stays
    // unused.
    void ReleaseScratch();

    // 1 when the script with that id was loaded into `script`, 0 otherwise
    // (the script store unchanged): no such entry, or one that cannot be read
    // or of which not one line can be read.
    int LoadScriptById(int32_t id);
    // Fill the caller's buffer with the file image of voice, sound effect or
    // music n: capacity = the entry's length, size 0. 1, or 0 with the buffer
    // untouched when there is no such entry or it is empty.
    int LoadVoice(int32_t n, GrowBuffer& buffer);
    int LoadSoundEffect(int32_t n, GrowBuffer& buffer);
    int LoadMusic(int32_t n, GrowBuffer& buffer);
    // Fill musicFileNames and mediaFileNames from every 'h' and 'i' entry.
    void ReadBgmFileNames();
    void ReadMediaFileNames();
    // Makes sure the movie cache holds movie id with its bytes; 1, or 0
    // (nothing created) without the movie index, for an id outside table 'y'
    // or an entry that cannot be read.
    int LoadMovie(int32_t id);
    // The cached movie of an id, or null.
    std::shared_ptr<MovieGraph> GetMovie(int32_t id) const;
    // Takes movie id out of the cache when no layer uses it any more.
    void DropUnusedMovie(int32_t id);
    // Loads archive animation n ('m') into the animation and parses it; 1 or 0.
    int LoadArchiveAnimation(int32_t n, ArchiveAnimation& animation);
    // Fills a clickable map from entry n of table 'e'; 1 or 0.
    int LoadClickMap(int32_t n, GGClickableMap& map);
    // Fills a button group from entry n of table 'd' and preloads its
    // pictures; value goes into the group's load value. 1 or 0.
    int LoadButtonGroup(int32_t n, ButtonGroup& group, int32_t value);
    // Makes sure frame animation id ('c') is built and cached, its pictures
    // loaded once per frame, and records the position. A cached animation
    // only moves; an id outside the table or an unreadable entry changes
    // nothing.
    void LoadAnimation(int32_t id, int32_t x, int32_t y);
    // Takes animation id out of the cache (its slot stays, empty) and
    // destroys it.
    void ReleaseAnimation(int32_t id);
    // Decodes the clickable map's key picture (entry hitPictureEntry of table
    // 'o') into the map; nothing for an entry outside the table.
    void LoadPictureEntry(GGClickableMap& map);

    // --- The picture cache: one decoded picture per id, with the count of
    // references its holders took. ------------------------------------------
    // Makes sure picture id is cached, takes one reference and records the
    // position: 1, or 0 (cache unchanged) for an id outside table 'b', an
    // entry that cannot be read or a damaged picture. A 'b' file that cannot
    // be decoded shows its message on the main window and throws it.
    int LoadPicture(int32_t id, int32_t x, int32_t y);
    // The cached picture of id, or null (an empty slot is created).
    CPicture* GetPicture(int32_t id);
    // Puts a picture into slot id and hands back what the slot held.
    std::unique_ptr<CPicture> SetPicture(int32_t id, std::unique_ptr<CPicture> picture);
    // Frees the picture of slot id at once, whatever its count.
    void ReleasePicture(int32_t id);
    // Give back the references a layer took: for each picture of its list
    // (after the no-picture entry) its placement count, freeing pictures whose
    // count drops to 0 or below. Nothing while the layer is shown; the clip's
    // pictures are freed outright.
    void ReleaseLayerPictures(LayerLayout& layer, const LayerClipPlayer& clip, int32_t shown);
    // The same for every picture but the one at the current image index,
    // whatever the shown flag; then, unless shown, the clip's two variant
    // pictures are freed.
    void ReleaseLayerPicturesExceptCurrent(LayerLayout& layer, const LayerClipPlayer& clip, int32_t imageIndex,
                                           int32_t shown);

    // --- Tables: each returns 1, or 0 (nothing created) when its entry is
    // missing or cannot be read. Counts in an entry never reach past it. ---
    int LoadLayout(LayerLayout& layer, int32_t n);
    int LoadAnimationData(AnimationData& data, int32_t n);
    // The compositor's hidden levels ('l').
    int LoadIdList(std::vector<int32_t>& out);
    // The number tables ('q' entry 0), appended as owned records.
    int LoadNestedTable(std::vector<std::unique_ptr<NestedRecord>>& out);
    // The initial array contents ('t' entry 0): element j of an existing array
    // is set unless it is already there; groups for absent arrays are skipped.
    int LoadKeyedLists(std::map<int32_t, std::map<int32_t, int32_t>*>& arrays);
    // Every (category, id) pair of the 'v' entries, in table order.
    int LoadPairLists(std::vector<std::pair<int32_t, int32_t>>& out);

    // --- Accessors -------------------------------------------------------
    int32_t Setting(ArchiveSetting s) const { return settings[s]; }
    int32_t TableSize(char letter) const { return tables.Size(letter); }
    // The number of ids the picture cache holds a slot for, loaded or empty.
    int32_t PictureCacheCount() const { return static_cast<int32_t>(pictureCache.size()); }
    // The window's title: the title record before its last 0xFE, which
    // ends the record and begins no character.
    std::string WindowTitle() const;

    std::map<int32_t, std::unique_ptr<CPicture>> pictureCache;
    std::map<int32_t, std::shared_ptr<MovieGraph>> movieCache;
    ArchiveTables tables;
    // The script store: the lines of the current script.
    ScriptFile script;
    std::map<int32_t, std::unique_ptr<CAnimation>> animationCache;

    // Configuration records 0 to 7 of "Arc00.dat".
    std::string windowTitleText, settingsText, breakListA, breakListB, waitList, record5Text, slotPageLayout,
        panelGeometry;
    int32_t screenRect[4] = {};  // left, top, right, bottom
    int32_t textWindowPicture = 0;
    int32_t textWindowAnimation = 0;
    int32_t settings[kSettingCount] = {};
    // The message window's button maps for its first and second layout.
    GrowBuffer mapImages[2]{GrowBuffer(256), GrowBuffer(256)};
    // Relative UTF-8 paths below the game folder; a refused name is empty so
    // that positions still match the entries.
    std::vector<std::string> musicFileNames;
    std::vector<std::string> mediaFileNames;
    std::map<int32_t, int32_t> seenPictures;
    int32_t trackedPictureCount = 0;
    int32_t startupScriptNumber = 0;
    int32_t overrideIndexLoaded = 0;
    int32_t movieIndexLoaded = 0;
    // Kept here for the settings dialog and the global save.
    int32_t dialogSettings[2] = {0, 1};
    ArchiveKeys keys;
    // The main window, on which picture decoding failures are shown.
    plat::Window* window = nullptr;

private:
    // The file and entry a sound loader reads: entry n of the table, or the
    // first override of it when the override index was read.
    const ArchiveMap* SoundEntry(char letter, int32_t n, bool overridable, const plat::sys::ReadFile*& file) const;
    int LoadSound(char letter, int32_t n, bool overridable, GrowBuffer& buffer);
    void ReadFileNames(char letter, std::vector<std::string>& names);
    // Reads entry n of a letter's table raw from "Arc04.dat"; false when it
    // is missing or cannot be read.
    bool ReadCodeEntry(char letter, int32_t n, bool packed);
    // Decodes the unpacked entry into a new picture; null when it is damaged.
    // A decoding failure is shown on the main window and thrown on. What the
    // decoder answered goes into *decoded.
    std::unique_ptr<CPicture> DecodeEntryPicture(int32_t* decoded = nullptr);
    // What a read is of, for the terminal: a picture by its id, or an
    // entry by its table and its number there.
    struct ReadSubject {
        bool picture = false;
        char table = 0;
        int32_t number = 0;
    };
    ReadSubject SubjectOf(const ArchiveMap& entry) const;
    int32_t ReadEntry(const ArchiveMap& entry, int32_t kind, bool packed, const ReadSubject& subject);
    // The entry picture id is read from: the override of it when there is
    // one, else its own; null outside the table.
    const ArchiveMap* PictureEntry(int32_t id) const;
    // The data file an entry of a media read lives in; null when none.
    const plat::sys::ReadFile* MediaFileOf(const ArchiveMap& entry) const;
    // Where a data file was found, or its name when it was not.
    std::string DataFileName(const plat::sys::ReadFile& file);
    // The pictures and the entries the terminal was told of.
    std::set<int32_t> toldPictures_;
    std::set<std::pair<char, int32_t>> toldEntries_;
    static void ReserveScratch(std::vector<uint8_t>& scratch, size_t n);
    // Takes c references from a cached picture, freeing it at 0 or below;
    // false when the cache has no picture for the id.
    bool GiveBackReferences(int32_t id, int32_t c);

    plat::sys::ReadFile arc04_;
    // The damaged scripts already named on the terminal.
    std::set<int32_t> damagedScriptsTold_;
    plat::sys::ReadFile arc05_[3];
    plat::sys::ReadFile arc06_;
    plat::sys::ReadFile arc10_;
    plat::sys::ReadFile arc08_;

    // What became of each data file at opening: where it was found ("" when
    // it was not) and why it did not open (an errno value, 0 when it did);
    // whether the terminal has been told that it cannot be read from.
    struct DataFileNote {
        const char* name = "";
        std::string path;
        int error = 0;
        bool told = false;
    };
    // Of arc04_, arc05_[0..2], arc06_, arc08_, arc10_ in that order.
    std::array<DataFileNote, 7> dataFileNotes_;
    // The note of one of the data files; null for any other file.
    DataFileNote* NoteOf(const plat::sys::ReadFile& file);
    std::string folder_;
    // Whether [offset, offset + n) can be read from the file. When the file
    // did not open, the terminal is told once for the file; when the bytes
    // lie past its end, once for what is read there (the game plays on
    // without it).
    bool Inside(const plat::sys::ReadFile& file, uint32_t offset, uint64_t n, const ReadSubject& subject);
    void TellUnreadable(const plat::sys::ReadFile& file);
    void TellPastEnd(const plat::sys::ReadFile& file, uint32_t offset, uint64_t n, const ReadSubject& subject);
    // The first time what is read cannot be, one line that names it, the
    // data file it comes from (when it names one) and why; a picture is told
    // as one that is not shown.
    void TellUnread(const ReadSubject& subject, const plat::sys::ReadFile* file, const std::string& why);

    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    int32_t outputSize_ = 0;
};

// The compositor's animation-data list: one record per 'p' entry, in entry
// order.
void BuildAnimationDataList(LZW& archive, std::vector<AnimationData>& list);

// A file name from the archive (CP932) as a relative UTF-8 path with '/':
// empty when it is absolute or climbs out with "..".
std::string ArchiveRelativeName(const std::string& cp932);

// The title a title record gives: its text before the last 0xFE, or the
// whole text where it holds none.
std::string WindowTitleOfRecord(const std::string& record);
