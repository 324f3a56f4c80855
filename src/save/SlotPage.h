#pragma once
// The save slots as the slot screen lists them: two pages of 50 numbered
// files in the save folder, the normal slots "save00.dat" to "save49.dat"
// (page 0) and the ring of quick slots "Qsave00.dat" to "Qsave49.dat"
// (page 1). A scan reads the head of every file: the version, the
// thumbnail, the title, the preview and the date at the start of the
// executive's record.
//
// Both pages also carry the slot screen's layout, parsed from the game's
// configuration text: a label for empty slots, the marker byte 0xC9, then
// numbers of two bytes each worth hi x 254 + lo (a byte 0xFF counting 0):
// 13 picture ids, 4 further numbers (9999 read as 0) and 5 colours of
// three components.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What the scan found in a slot's file.
enum SlotState : int32_t {
    kSlotEmpty = 0,     // no file
    kSlotUsable = 1,    // a whole save of the running version
    kSlotUnusable = -1, // a save of another version, or one that cannot be read
};

inline constexpr int32_t kSlotsPerPage = 50;
// The global save's file, beside the slots.
inline constexpr char kGlobalSaveFileName[] = "gsave00.dat";

struct SlotLayout {
    // The slot screen's 13 pictures (see SlotList).
    std::array<int32_t, 13> pictureIds{};
    // Colour references (red in the lowest byte): colour 2 is the text of
    // the entries, colour 3 the "New" mark; the others are carried along.
    std::array<uint32_t, 5> colours{};
    std::array<int32_t, 4> numbers{};
};

// One listed slot.
struct SlotEntry {
    // The date of a usable save, else the page's label or the reason it
    // cannot be loaded; CP932, as the slot screen draws it.
    std::string statusLine;
    std::string path;
    int32_t state = kSlotEmpty;
    int32_t slotNumber = 0;
    std::string title;
    // The preview without its control cells.
    std::string preview;
};

class SlotPage {
public:
    SlotPage();

    // Reads the label and the layout numbers from the configuration text;
    // bytes missing at its end count as 0.
    void ParseSlotPageLayout(std::string text);

    // Empties the list and the counters; the thumbnails' memory stays.
    void Clear();
    // Lets go of every thumbnail and its memory: only the slot screen draws
    // them, and the next scan reads them again.
    void DropThumbnails();
    // Lists the next slot; the counters follow its state.
    void Append(SlotEntry entry);
    // A newer usable save than any listed so far on this page.
    void SetNewest(int32_t slot) { newest_ = slot; }

    const std::string& Label() const { return label_; }
    const SlotLayout& Layout() const { return layout_; }
    size_t Count() const { return entries_.size(); }
    // Entry i describes slot i; null beyond the list.
    const SlotEntry* Entry(int32_t i) const
    {
        return i >= 0 && static_cast<size_t>(i) < entries_.size() ? &entries_[static_cast<size_t>(i)] : nullptr;
    }
    // The thumbnail of a slot (empty when it has none).
    std::vector<uint8_t>& Thumbnail(int32_t slot) { return thumbnails_[Index(slot)]; }
    const std::vector<uint8_t>& Thumbnail(int32_t slot) const { return thumbnails_[Index(slot)]; }
    int32_t FilesFound() const { return filesFound_; }
    int32_t UsableFiles() const { return usableFiles_; }
    // The slot of the page's newest usable save, -1 when none.
    int32_t Newest() const { return newest_; }

private:
    static size_t Index(int32_t slot) { return slot >= 0 && slot < kThumbnailSlots ? static_cast<size_t>(slot) : 0; }
    static constexpr int32_t kThumbnailSlots = 100;

    std::string label_;
    std::vector<SlotEntry> entries_;
    std::vector<std::vector<uint8_t>> thumbnails_;
    SlotLayout layout_;
    int32_t filesFound_ = 0;
    int32_t usableFiles_ = 0;
    int32_t newest_ = -1;
};

// What the head of a save file says, or why it cannot be used.
struct SlotHead {
    int32_t state = kSlotUnusable;
    // The date of a usable save, else why it cannot be used (CP932).
    std::string statusLine;
    std::string title, preview;
};

// Reads the head of one save file as the scan does, its thumbnail into
// `thumbnail` (emptied unless the file is usable). The file is usable only
// when its version is `version` and its nine records lie whole inside it.
// Only what the slot screen shows is read: the first 160 x 120 pixels of
// the thumbnail, the first 1023 bytes of the title and of the preview; the
// rest is passed over, so a damaged file costs no more memory than a whole
// one.
SlotHead ReadSlotHead(const std::string& path, uint32_t version, std::vector<uint8_t>& thumbnail);

// The file of slot n (0 to 49) of a page: "save%02d.dat" or "Qsave%02d.dat".
std::string SlotFileName(const std::string& folder, int32_t page, int32_t slot);

// Whether a file name is one of the program's save files: a slot of either
// page or the global save.
bool IsSaveFileName(const std::string& name);

// Refills page 0 (and page 1 when `bothPages`) from the files of the
// folder. A slot is usable when its version is the running one and its
// nine records are whole.
void ScanSlotPages(SlotPage& normal, SlotPage& quick, bool bothPages, const std::string& folder, uint32_t version);

// The quick slot a quick save writes: the first that has no file, else the
// one written longest ago (of equal times the lowest number).
int32_t ChooseQuickSaveSlot(const std::string& folder);

// The status lines of unusable slots (UTF-8; the list holds them in CP932).
inline constexpr char kOtherVersionText[] = "バージョンの異なるセーブデータ";
inline constexpr char kUnreadableText[] = "読み込めないセーブデータ";
