// Reading entries by number or id, and the loaders of scripts, sounds, file
// names, movies, archive animations, clickable maps and button groups.

#include <algorithm>
#include <cstring>

#include "archive/LZW.h"
#include "archive/Lzss.h"
#include "platform/sys/Log.h"
#include "records/ArchiveAnimation.h"
#include "records/ButtonGroup.h"
#include "records/GGClickableMap.h"

namespace {

// Why an entry too large to read is refused: what is read is counted in a
// signed 32-bit number, with room for the zero byte behind it.
std::string TooLarge(uint32_t unpackedSize)
{
    // The limit shown is INT32_MAX itself, because every caller refuses a size at or above it.
    return "its unpacked size of " + std::to_string(unpackedSize) + " bytes is too large to read (" +
           std::to_string(INT32_MAX) + " bytes or more)";
}

} // namespace

// Returns true when bytes offset to offset + n all lie inside the open file. The sum is taken in
// 64 bits so that an offset near 4 GiB plus n cannot wrap. For example, offset 100 and n 50 in a
// 120-byte file give 150 > 120, so the read is refused. A closed file is reported through
// TellUnreadable and a short one through TellPastEnd.
bool LZW::Inside(const plat::sys::ReadFile& file, uint32_t offset, uint64_t n, const ReadSubject& subject)
{
    if (!file.IsOpen()) {
        TellUnreadable(file);
        return false;
    }
    if (static_cast<uint64_t>(offset) + n <= static_cast<uint64_t>(file.Size())) return true;
    TellPastEnd(file, offset, n, subject);
    return false;
}

LZW::DataFileNote* LZW::NoteOf(const plat::sys::ReadFile& file)
{
    // A data file is matched to its note by address. The notes are taken in the same order as
    // these seven files, so file i owns note i. A file that is not listed gets nullptr.
    const plat::sys::ReadFile* files[] = {&arc04_, &arc05_[0], &arc05_[1], &arc05_[2], &arc06_, &arc08_, &arc10_};
    for (size_t i = 0; i < std::size(files); ++i)
        if (files[i] == &file) return &dataFileNotes_[i];
    return nullptr;
}

std::string LZW::DataFileName(const plat::sys::ReadFile& file)
{
    const DataFileNote* note = NoteOf(file);
    if (!note) return "";
    // Returns the opened path when there is one, else the bare name the note carries. A file with
    // no note gives an empty name.
    return note->path.empty() ? std::string(note->name) : note->path;
}

void LZW::TellUnreadable(const plat::sys::ReadFile& file)
{
    DataFileNote* found = NoteOf(file);
    // Each data file is warned about at most once. A note with an empty name is never told.
    if (!found || found->told || found->name[0] == '\0') return;
    DataFileNote& note = *found;
    note.told = true;
    std::string why;
    if (note.path.empty()) {
        // With no path the file was never opened. The expected place is the name joined to the
        // archive folder, and an empty answer from WhyNotAFile is reported as missing.
        const std::string expected = plat::sys::JoinPath(folder_, note.name);
        const std::string odd = plat::sys::WhyNotAFile(expected);
        why = expected + (odd.empty() ? " is missing" : ": " + odd);
    }
    else if (note.error != 0) why = note.path + ": " + std::strerror(note.error);
    else why = note.path + ": cannot be read";
    plat::sys::LogWarning(why + "; the game plays without what it holds");
}

void LZW::TellPastEnd(const plat::sys::ReadFile& file, uint32_t offset, uint64_t n, const ReadSubject& subject)
{
    TellUnread(subject, &file,
               "its bytes " + std::to_string(offset) + " to " + std::to_string(offset + n) +
                   " lie past the end of its data file (" + std::to_string(file.Size()) + " bytes)");
}

void LZW::TellUnread(const ReadSubject& subject, const plat::sys::ReadFile* file, const std::string& why)
{
    if (subject.picture) {
        TellUnshownPicture(subject.number, why);
        return;
    }
    // Pictures go to their own log. Other entries are told once per (table letter, number) pair,
    // because the set's insert reports false for a repeat.
    if (!toldEntries_.insert({subject.table, subject.number}).second) return;
    const std::string from = file ? " (" + DataFileName(*file) + ")" : "";
    plat::sys::LogWarning("entry " + std::to_string(subject.number) + " of table '" + std::string(1, subject.table) +
                          "'" + from + ": " + why + "; the game plays without it");
}

void LZW::TellUnreadableTexture(int32_t id, size_t fileBytes)
{
    TellUnshownPicture(id, "its image file of " + std::to_string(fileBytes) + " bytes cannot be read as a texture");
}

LZW::ReadSubject LZW::SubjectOf(const ArchiveMap& entry) const
{
    // The number starts as the entry's id. It is replaced by the entry's index only when the
    // entry's address lies inside its table's storage, so an entry held elsewhere keeps its id.
    ReadSubject subject{false, entry.Table(), entry.id};
    // Entries are named by their place in their table, as they are asked
    // for.
    if (const auto* table = tables.Find(entry.Table()); table && !table->empty() && &entry >= table->data() &&
                                                         &entry < table->data() + table->size())
        subject.number = static_cast<int32_t>(&entry - table->data());
    return subject;
}

const ArchiveMap* LZW::PictureEntry(int32_t id) const
{
    const ArchiveMap* entry = tables.Entry('b', id);
    // The entry must exist in table 'b' first. Then every override entry of kind 'b' with that
    // index replaces it in turn, so the last match wins.
    if (entry && overrideIndexLoaded) {
        for (const ArchiveMap& o : *tables.Find('0'))
            if (o.Kind() == 'b' && o.index == id) entry = &o;
    }
    return entry;
}

const plat::sys::ReadFile* LZW::MediaFileOf(const ArchiveMap& entry) const
{
    // With an override index, the kind letter 'b' marks an entry whose
    // bytes live in the override data file, whatever table holds it.
    if (entry.Kind() == 'b' && overrideIndexLoaded) return &arc10_;
    // Otherwise the selector picks one of the three media data files. A selector of 3 or more
    // names none, and ReadEntry reports that.
    if (entry.dataFileSelector < 3) return &arc05_[entry.dataFileSelector];
    return nullptr;
}

void LZW::TellUnshownPicture(int32_t id, const std::string& why)
{
    if (!toldPictures_.insert(id).second) return;
    std::string from;
    if (const ArchiveMap* entry = PictureEntry(id))
        if (const plat::sys::ReadFile* file = MediaFileOf(*entry)) from = " (" + DataFileName(*file) + ")";
    plat::sys::LogWarning("picture " + std::to_string(id) + " of table 'b'" + from + ": " + why +
                          "; it is not shown");
}

void LZW::FreeLzssBuffers()
{
    // Room up to a full-screen picture is kept for the next read, which then
    // neither zero-fills nor faults in fresh pages; anything larger is freed.
    constexpr size_t kKeptRoom = 16u << 20;
    // Swapping with an empty vector is what hands the memory back; clear() would keep the
    // capacity. The limit is 16 << 20, that is 16 MiB, and applies to each scratch on its own.
    if (input_.capacity() > kKeptRoom) std::vector<uint8_t>().swap(input_);
    if (output_.capacity() > kKeptRoom) std::vector<uint8_t>().swap(output_);
    outputSize_ = 0;
}

void LZW::ReleaseScratch()
{
    // Unlike FreeLzssBuffers, this frees both scratches whatever their size.
    std::vector<uint8_t>().swap(input_);
    std::vector<uint8_t>().swap(output_);
    outputSize_ = 0;
}

// The scratch holds at least n bytes; what it held before stays as it was.
void LZW::ReserveScratch(std::vector<uint8_t>& scratch, size_t n)
{
    // A scratch only grows, so its size can exceed what the latest read filled. outputSize_ is
    // therefore kept apart from it.
    if (scratch.size() < n) scratch.resize(n);
}

int32_t LZW::ReadArchiveEntry(const ArchiveMap& entry, int32_t kind, bool packed)
{
    return ReadEntry(entry, kind, packed, SubjectOf(entry));
}

int32_t LZW::ReadEntry(const ArchiveMap& entry, int32_t kind, bool packed, const ReadSubject& subject)
{
    // The previous entry's size is zeroed first, so a failed read leaves no stale size behind.
    FreeLzssBuffers();
    const plat::sys::ReadFile* file = nullptr;
    switch (kind) {
    case kReadCodeFile:
        file = &arc04_;
        break;
    case kReadMediaFile:
        // Media entries are always unpacked and movie entries always raw, whatever the caller
        // passes. Only code entries follow the packed argument.
        packed = true;
        file = MediaFileOf(entry);
        if (!file) {
            TellUnread(subject, nullptr,
                       "its data file selector " + std::to_string(entry.dataFileSelector) + " names no data file");
            return -1;
        }
        break;
    case kReadMovieFile:
        packed = false;
        file = &arc08_;
        break;
    default:
        break;
    }
    // An unknown kind has no file and fails without a message.
    if (!file) return -1;

    if (packed) {
        if (!Inside(*file, entry.offset, entry.storedSize, subject)) return -1;
        // The output room is the smaller of the claimed unpacked size and what LzssMaxUnpacked
        // allows for the stored size. A damaged index therefore cannot force a larger allocation
        // than the stored bytes could fill.
        const uint64_t room = std::min<uint64_t>(entry.unpackedSize, LzssMaxUnpacked(entry.storedSize));
        if (room >= INT32_MAX) {
            TellUnread(subject, file, TooLarge(entry.unpackedSize));
            return -1;
        }
        ReserveScratch(input_, entry.storedSize);
        if (!file->ReadExactlyAt(entry.offset, input_.data(), entry.storedSize)) {
            TellUnreadable(*file);
            FreeLzssBuffers();
            return -1;
        }
        // One byte more than room, for the zero written after the data.
        ReserveScratch(output_, static_cast<size_t>(room) + 1);
        const size_t n = LzssDecode(input_.data(), entry.storedSize, output_.data(), static_cast<size_t>(room));
        // The decoder may stop short of room on damaged input. n is what it actually wrote, and
        // the zero goes right after it.
        output_[n] = 0;
        outputSize_ = static_cast<int32_t>(n);
        return outputSize_;
    }

    // Raw: never more than the unpacked size, whatever the stored size says.
    const uint32_t n = std::min(entry.storedSize, entry.unpackedSize);
    if (n >= INT32_MAX) {
        TellUnread(subject, file, TooLarge(entry.unpackedSize));
        return -1;
    }
    if (!Inside(*file, entry.offset, n, subject)) return -1;
    // Here too one spare byte holds the trailing zero.
    ReserveScratch(output_, static_cast<size_t>(n) + 1);
    if (!file->ReadExactlyAt(entry.offset, output_.data(), n)) {
        TellUnreadable(*file);
        FreeLzssBuffers();
        return -1;
    }
    output_[n] = 0;
    outputSize_ = static_cast<int32_t>(n);
    return outputSize_;
}

bool LZW::ReadCodeEntry(char letter, int32_t n, bool packed)
{
    const ArchiveMap* entry = tables.Entry(letter, n);
    // A missing entry fails the same way as a failed read: false, with no message from here.
    return entry && ReadArchiveEntry(*entry, kReadCodeFile, packed) >= 0;
}

int LZW::LoadScriptById(int32_t id)
{
    const auto* table = tables.Find('a');
    // Scripts are found by id, not by index, by scanning table 'a'. The first entry with that id
    // is used.
    const auto it = std::find_if(table->begin(), table->end(), [&](const ArchiveMap& e) { return e.id == id; });
    if (it == table->end() || ReadArchiveEntry(*it, kReadCodeFile, false) < 0) return 0;
    ScriptFile parsed;
    parsed.SplitLines(EntryBytes(), EntrySize());
    FreeLzssBuffers();
    if (parsed.CutShort()) {
        // A script damaged from its first record would run nothing at all
        // (a start script so damaged leaves the game black for good): it is
        // taken as missing. One damaged further on plays up to the damage.
        if (damagedScriptsTold_.insert(id).second)
            plat::sys::LogWarning("script " + std::to_string(id) + " in Arc04.dat is damaged " +
                                  (parsed.LineCount() == 0
                                       ? std::string("from its start; it is taken as missing")
                                       : "after line " + std::to_string(parsed.LineCount()) +
                                             "; the lines before the damage are played"));
        if (parsed.LineCount() == 0) return 0;
    }
    // Only a usable script replaces the current one. A missing or wholly damaged one returns 0 and
    // leaves the current script as it was.
    script = std::move(parsed);
    script.ResetAfterLoad();
    return 1;
}

const ArchiveMap* LZW::SoundEntry(char letter, int32_t n, bool overridable,
                                  const plat::sys::ReadFile*& file) const
{
    const ArchiveMap* entry = tables.Entry(letter, n);
    if (!entry) return nullptr;
    // Sounds come from arc06_ unless an override entry matches. The first override entry with the
    // same kind letter and index then supplies both the entry and the file, arc10_.
    file = &arc06_;
    if (overridable && overrideIndexLoaded) {
        for (const ArchiveMap& o : *tables.Find('0')) {
            if (o.Kind() == letter && o.index == n) {
                file = &arc10_;
                return &o;
            }
        }
    }
    return entry;
}

int LZW::LoadSound(char letter, int32_t n, bool overridable, GrowBuffer& buffer)
{
    const plat::sys::ReadFile* file = nullptr;
    const ArchiveMap* entry = SoundEntry(letter, n, overridable, file);
    // An entry that is empty by either size yields 0 without any warning.
    if (!entry || entry->storedSize == 0 || entry->unpackedSize == 0) return 0;
    // Sounds are stored raw: the image is the stored bytes, however much
    // more a damaged index claims.
    const uint32_t length = std::min(entry->storedSize, entry->unpackedSize);
    if (length >= INT32_MAX) {
        TellUnread(SubjectOf(*entry), file, TooLarge(entry->unpackedSize));
        return 0;
    }
    if (!Inside(*file, entry->offset, length, SubjectOf(*entry))) return 0;

    buffer.Free();
    buffer.Resize(static_cast<int32_t>(length));
    buffer.size = 0;
    if (!file->ReadExactlyAt(entry->offset, buffer.data, length)) {
        TellUnreadable(*file);
        buffer.Free();
        return 0;
    }
    return 1;
}

// Voices ('j') and music ('u') may be overridden; sound effects ('k') never are.
int LZW::LoadVoice(int32_t n, GrowBuffer& buffer) { return LoadSound('j', n, true, buffer); }
int LZW::LoadSoundEffect(int32_t n, GrowBuffer& buffer) { return LoadSound('k', n, false, buffer); }
int LZW::LoadMusic(int32_t n, GrowBuffer& buffer) { return LoadSound('u', n, true, buffer); }

void LZW::ReadFileNames(char letter, std::vector<std::string>& names)
{
    // One name is pushed per entry in table order, so name k belongs to entry k. An entry that
    // cannot be read still adds a name, built from an empty string.
    for (const ArchiveMap& entry : *tables.Find(letter)) {
        FreeLzssBuffers();
        const uint32_t n = std::min(entry.storedSize, entry.unpackedSize);
        std::string name;
        if (n >= INT32_MAX) {
            TellUnread(SubjectOf(entry), &arc06_, TooLarge(entry.unpackedSize));
        } else if (Inside(arc06_, entry.offset, n, SubjectOf(entry))) {
            std::vector<char> bytes(n);
            if (arc06_.ReadExactlyAt(entry.offset, bytes.data(), n))
                name.assign(bytes.data(), strnlen(bytes.data(), n));
            else
                TellUnreadable(arc06_);
        }
        names.push_back(ArchiveRelativeName(name));
    }
    FreeLzssBuffers();
}

void LZW::ReadBgmFileNames() { ReadFileNames('h', musicFileNames); }
void LZW::ReadMediaFileNames() { ReadFileNames('i', mediaFileNames); }

int LZW::LoadMovie(int32_t id)
{
    // A record whose last user let go has no bytes left: it is read again.
    if (const auto cached = GetMovie(id); cached && cached->Bytes()) return 1;
    // Movies are looked up by index in table 'y', and only once the movie index is loaded.
    const ArchiveMap* entry = tables.Entry('y', id);
    if (!movieIndexLoaded || !entry) return 0;
    const int32_t n = ReadArchiveEntry(*entry, kReadMovieFile, false);
    if (n < 0) return 0;
    // The bytes are taken out of output_ rather than copied, and the next read resizes the scratch
    // again. They are then cut to n, which drops the trailing zero and any spare room.
    std::vector<uint8_t> bytes = std::move(output_);
    bytes.resize(static_cast<size_t>(n));
    bytes.shrink_to_fit();
    FreeLzssBuffers();
    ScrambleMovieBytes(bytes.data(), bytes.size(), keys);
    // Any earlier record for this id is replaced.
    movieCache[id] = MovieGraph::Create(std::move(bytes));
    return 1;
}

std::shared_ptr<MovieGraph> LZW::GetMovie(int32_t id) const
{
    const auto it = movieCache.find(id);
    return it == movieCache.end() ? nullptr : it->second;
}

void LZW::DropUnusedMovie(int32_t id)
{
    const auto it = movieCache.find(id);
    // Only a record that no one uses loses its bytes. The slot stays and holds null, so GetMovie
    // returns null and LoadMovie reads the movie again.
    if (it != movieCache.end() && it->second && it->second->Users() == 0) it->second.reset();
}

int LZW::LoadArchiveAnimation(int32_t n, ArchiveAnimation& animation)
{
    if (!ReadCodeEntry('m', n, false)) return 0;
    // The raw bytes are appended into the animation, parsed there, and cleared again.
    animation.entryBytes.Append(EntryBytes(), EntrySize());
    animation.Parse();
    animation.entryBytes.Clear();
    FreeLzssBuffers();
    return 1;
}

int LZW::LoadClickMap(int32_t n, GGClickableMap& map)
{
    if (!ReadCodeEntry('e', n, true)) return 0;
    map.entryNumber = n;
    GrowBuffer bytes(256);
    bytes.Append(EntryBytes(), EntrySize());
    map.Load(bytes);
    return 1;
}

int LZW::LoadButtonGroup(int32_t n, ButtonGroup& group, int32_t value)
{
    if (!ReadCodeEntry('d', n, false)) return 0;
    group.entryNumber = n;
    group.ReadFromInts(EntryBytes(), static_cast<size_t>(EntrySize()));
    group.loadValue = value;
    FreeLzssBuffers();
    // Every picture a button or the group names is loaded at its position, and each load on a
    // cached picture adds a reference. Positions are indexed in step with the pictures, so each
    // positions list must be at least as long as its pictures list.
    for (const ButtonGroupRecord& button : group.buttons) {
        for (size_t i = 0; i < button.picturesA.size(); ++i)
            LoadPicture(button.picturesA[i], button.positionsA[i].first, button.positionsA[i].second);
        for (size_t i = 0; i < button.picturesB.size(); ++i)
            LoadPicture(button.picturesB[i], button.positionsB[i].first, button.positionsB[i].second);
    }
    for (size_t i = 0; i < group.pictureIds.size(); ++i)
        LoadPicture(group.pictureIds[i], group.picturePositions[i].first, group.picturePositions[i].second);
    FreeLzssBuffers();
    return 1;
}

void LZW::ReleaseAnimation(int32_t id)
{
    // Moving the pointer out and letting it fall out of scope destroys the animation, while the
    // slot stays as null. For an unknown id, operator[] first creates an empty slot.
    std::unique_ptr<CAnimation> taken = std::move(animationCache[id]);
}
