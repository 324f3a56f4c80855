/*
 * Opens a game folder's archive files and fills the archive object from them. OpenArchives first
 * takes the keys from the folder's settings, then unpacks the configuration records and two map
 * images of "Arc00.dat". It then reads the three required index files and the two optional ones
 * into the shared entry tables, opening each index's data files after it and noting where each
 * data file was found and why it did not open. OpenArchivesAndStartScript then loads script 0 and
 * turns a failure into a message naming the folder or file a player can fix. The remaining helpers
 * turn title records and archive file names into usable strings.
 */
#include "archive/LZW.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/Lzss.h"
#include "common/GameSettings.h"
#include "common/ScriptException.h"
#include "platform/sys/Cp932.h"

namespace {

// A record's text: its line's bytes up to the first zero byte.
std::string RecordText(const ScriptLine& line)
{
    const auto* p = reinterpret_cast<const char*>(line.data);
    // strnlen stops at the line's length, so a record without a zero byte still ends at its last
    // byte.
    return std::string(p, strnlen(p, static_cast<size_t>(line.length)));
}

constexpr int32_t kConfigurationRecords = 8;

// The start error's message: the system's own line, then what a player can
// act on, the folder or the file and why it could not be opened. `found`
// is the archive's path (empty: none was found), `readError` the errno value
// of reading it (0: it was read, and refused).
[[noreturn]] void ThrowUnopenable(const char* message, const std::string& folder, const char* name,
                                  const std::string& found, int readError)
{
    std::string why;
    // An empty path means the file lookup failed. The folder itself is checked first, then
    // whatever sits at the file's name, and a missing "Arc00.dat" is reported as a wrong folder
    // rather than a missing file.
    if (found.empty()) {
        const std::string where = plat::sys::AbsolutePath(folder.empty() ? "." : folder);
        const int error = plat::sys::FolderError(folder.empty() ? "." : folder);
        if (error == ENOENT) why = where + ": no such folder";
        else if (error == ENOTDIR) why = where + ": not a folder";
        else if (error != 0) why = where + ": " + std::strerror(error);
        else if (const std::string odd = plat::sys::WhyNotAFile(plat::sys::JoinPath(where, name)); !odd.empty())
            why = plat::sys::JoinPath(where, name) + ": " + odd;
        else if (std::strcmp(name, "Arc00.dat") == 0) why = where + ": not a game folder (no Arc00.dat)";
        else why = where + ": " + name + " is missing";
    } else if (readError != 0) {
        why = found + ": " + std::strerror(readError);
    } else {
        why = found + ": damaged, or not an archive of this game";
    }
    throw ScriptException::Format("%s\n%s", message, why.c_str());
}

} // namespace

LZW::LZW() = default;

LZW::~LZW()
{
    pictureCache.clear();
    animationCache.clear();
    movieCache.clear();
    FreeLzssBuffers();
}

void LZW::OpenArchivesAndStartScript(const std::string& folder)
{
    OpenArchives(folder);
    // The index is blamed when table 'a' has no entry 0. Otherwise the note of "Arc04.dat" tells
    // whether it was not found, failed to open (its errno), or opened and still gave no script
    // (damaged).
    if (!LoadScriptById(0)) {
        // Without the script's entry, Arc04.dat was never read: what lacks
        // it is the index.
        const auto* table = tables.Find('a');
        if (std::none_of(table->begin(), table->end(), [](const ArchiveMap& e) { return e.id == 0; }))
            throw ScriptException::Format("%s\n%s: the archives' index names no start script (damaged, or not of this game)",
                                          "開始スクリプトを開けません",
                                          plat::sys::AbsolutePath(folder.empty() ? "." : folder).c_str());
        const DataFileNote& scripts = *NoteOf(arc04_);
        ThrowUnopenable("開始スクリプトを開けません", folder, "Arc04.dat", scripts.path, scripts.error);
    }
}

void LZW::OpenArchives(const std::string& folder)
{
    // The keys must be set before any unpacking, since digitMask is used by both LoadMainArchive
    // and LoadPackedFile.
    keys = ArchiveKeys::FromSettings(GameSettings::LoadFromFolder(folder));
    auto path = [&](const char* name) { return plat::sys::FindFileNoCase(folder, name); };
    folder_ = folder;
    // Resetting the notes keeps an earlier folder's paths and errors out of this opening.
    dataFileNotes_.fill(DataFileNote{});
    // A data file that does not open is no reason to stop: the game plays
    // without what it holds, and the terminal is told at the first read.
    auto open = [&](plat::sys::ReadFile& file, const char* name) {
        DataFileNote& note = *NoteOf(file);
        note = DataFileNote{name, path(name), 0, false};
        // errno is cleared so that a failed Open which sets no errno records 0 rather than a stale
        // value.
        errno = 0;
        if (!note.path.empty() && !file.Open(note.path)) note.error = errno;
    };
    // An index that may be missing; a damaged or unreadable one stops the
    // start with `message`.
    auto readIndex = [&](const char* name, const char* message) {
        GrowBuffer blob(1024);
        const std::string p = path(name);
        int error = 0;
        // With a null message, a missing or broken optional index returns false, and its data file
        // is then never opened.
        if (p.empty() || !LoadPackedFile(blob, p, &error)) {
            if (message) ThrowUnopenable(message, folder, name, p, error);
            return false;
        }
        ParseIndex(blob);
        return true;
    };

    {
        ScriptFile records;
        const std::string p = path("Arc00.dat");
        int error = 0;
        if (p.empty() || !LoadMainArchive(records, p, &error))
            ThrowUnopenable("ファイルを開けませんでした。 err 00", folder, "Arc00.dat", p, error);
        const auto& lines = records.Lines();
        windowTitleText = RecordText(lines[0]);
        // ParseArchiveSettings reads settingsText, so it has to run after this assignment.
        settingsText = RecordText(lines[1]);
        ParseArchiveSettings();
        breakListA = RecordText(lines[2]);
        breakListB = RecordText(lines[3]);
        waitList = RecordText(lines[4]);
        record5Text = RecordText(lines[5]);
        slotPageLayout = RecordText(lines[6]);
        panelGeometry = RecordText(lines[7]);
    }

    readIndex("Arc01.dat", "ファイルを開けません err 01");
    open(arc04_, "Arc04.dat");
    readIndex("Arc02.dat", "ファイルを開けません err 02");
    open(arc05_[0], "Arc05.dat");
    open(arc05_[1], "Arc05a.dat");
    open(arc05_[2], "Arc05b.dat");
    readIndex("Arc03.dat", "ファイルを開けません err 03");
    open(arc06_, "Arc06.dat");
    if (readIndex("Arc07.dat", nullptr)) {
        movieIndexLoaded = 1;
        open(arc08_, "Arc08.dat");
    }
    if (readIndex("Arc09.dat", nullptr)) {
        overrideIndexLoaded = 1;
        open(arc10_, "Arc10.dat");
    }
    // Opening leaves the shared scratch buffers empty for the first entry read.
    FreeLzssBuffers();
}

int LZW::LoadMainArchive(ScriptFile& records, const std::string& path, int* readError)
{
    const auto file = plat::sys::ReadWholeFile(path, readError);
    if (!file) return 0;
    const uint8_t* bytes = file->data();
    const size_t size = file->size();

    std::vector<uint8_t> text;
    size_t p = 0;
    // p receives the offset just past the packed text; the two map images follow it.
    if (!UnpackPackedFile(bytes, size, keys.digitMask, text, &p)) return 0;
    if (text.size() > INT32_MAX) return 0;

    // The two map images: each an eight-digit length and that many bytes.
    size_t imageAt[2], imageLength[2];
    for (int k = 0; k < 2; ++k) {
        // Checking the room before decoding keeps p within the file. For example, with 5 bytes
        // left the load is refused.
        if (size - p < 8) return 0;
        const int64_t length = DecodeMaskedDigits(bytes + p, keys.digitMask);
        p += 8;
        // The length must be non-negative, fit in the bytes left after its digits, and fit in an
        // int32_t. A length of 300 with 200 bytes left fails here.
        if (length < 0 || static_cast<uint64_t>(length) > size - p || length > INT32_MAX) return 0;
        imageAt[k] = p;
        imageLength[k] = static_cast<size_t>(length);
        p += imageLength[k];
    }

    ScriptFile parsed;
    if (parsed.SplitLines(text.data(), static_cast<int32_t>(text.size())) < kConfigurationRecords) return 0;
    // records and the map images are replaced only after every check has passed, so a refused file
    // leaves both as they were.
    records = std::move(parsed);
    for (int k = 0; k < 2; ++k) {
        mapImages[k].Free();
        mapImages[k].Append(bytes + imageAt[k], static_cast<int32_t>(imageLength[k]));
    }
    return 1;
}

int LZW::LoadPackedFile(GrowBuffer& out, const std::string& path, int* readError)
{
    const auto file = plat::sys::ReadWholeFile(path, readError);
    if (!file) return 0;
    std::vector<uint8_t> unpacked;
    if (!UnpackPackedFile(file->data(), file->size(), keys.digitMask, unpacked)) return 0;
    // The combined size must stay within INT32_MAX. When out already holds INT32_MAX − 10 bytes,
    // 11 unpacked bytes are refused and out is left unchanged.
    if (unpacked.size() > static_cast<size_t>(INT32_MAX - out.size)) return 0;
    out.Append(unpacked.data(), static_cast<int32_t>(unpacked.size()));
    return 1;
}

void LZW::ParseIndex(const GrowBuffer& blob)
{
    // A negative buffer size is passed on as 0.
    const auto counts = tables.Parse(blob.data, blob.size > 0 ? static_cast<size_t>(blob.size) : 0);
    // try_emplace leaves existing slots alone, so a later index whose counts overlap an earlier
    // one's only adds slots for the higher ids.
    for (int32_t i = 0; i < counts.pictures; ++i) pictureCache.try_emplace(i);
    for (int32_t i = 0; i < counts.animations; ++i) animationCache.try_emplace(i);
    for (int32_t i = 0; i < counts.movies; ++i) movieCache.try_emplace(i);
}

void LZW::ParseArchiveSettings()
{
    ::ParseArchiveSettings(settingsText, settings);
    screenRect[0] = 0;
    screenRect[1] = 0;
    // Right and bottom are the screen's width and height, since left and top are 0.
    screenRect[2] = settings[kSetW];
    screenRect[3] = settings[kSetH];
    textWindowPicture = settings[kSetT];
    textWindowAnimation = settings[kSetC];
    trackedPictureCount = settings[kSetBV];
    // try_emplace keeps the value an id already has.
    for (int32_t i = 0; i < trackedPictureCount; ++i) seenPictures.try_emplace(i, 0);
}

std::string WindowTitleOfRecord(const std::string& record)
{
    // Only the last 0xFE counts: "A\xFEB\xFE" gives "A\xFEB", and a record without one is returned
    // whole.
    const size_t last = record.rfind('\xFE');
    return last == std::string::npos ? record : record.substr(0, last);
}

std::string LZW::WindowTitle() const { return WindowTitleOfRecord(windowTitleText); }

std::string ArchiveRelativeName(const std::string& cp932)
{
    // Backslashes become '/' after conversion, so both separators are split on below.
    std::string name = Cp932ToUtf8(cp932);
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name.front() == '/') return {};
    if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
    size_t start = 0;
    // The bound start <= size also checks the last component, and an empty one after a trailing
    // '/'. "a/../b" is refused, while "a/..b" is kept because whole components are compared.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    return name;
}
