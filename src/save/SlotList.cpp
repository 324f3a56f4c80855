// The slot screen's geometry, input and per-frame placement.

#include "save/SlotList.h"

#include <algorithm>
#include <cstdio>

#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/Memory.h"
#include "platform/sys/Moments.h"

namespace {

// Depths of the sprites: nearer to the eye is smaller.
constexpr float kDepthBackground = 8.f, kDepthEntries = 7.f, kDepthHighlight = 4.f, kDepthFrame = 3.f,
                kDepthBar = 2.f;

// Gives null for a missing object or an index past its instances, so callers need only one check.
PolyMATRIX* Instance(ModelObj* object, size_t i)
{
    return object && i < object->instances.size() ? object->instances[i].get() : nullptr;
}

// Places the first instance of a sprite for this frame.
void Place(ModelObj* object, int32_t x, int32_t y, float depth)
{
    // Only the first instance is positioned and made current; a missing sprite is passed over
    // without error.
    if (PolyMATRIX* m = Instance(object, 0)) {
        m->SetPosition(static_cast<float>(x), static_cast<float>(y), depth);
        object->currentInstance = m;
    }
}

// The rectangle is half-open: for left 10 and right 20, x = 20 is outside.
bool Inside(const plat::Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

} // namespace

SlotList::SlotList() = default;
// The destructor frees the sprites and textures but not the pages' thumbnails; ReleaseImages does
// both.
SlotList::~SlotList() { FreeImages(); }

std::string SlotList::EntryHeading(const SlotEntry& entry)
{
    char number[16];
    // A usable slot shows "Data 03 " and any other state "Data.03 "; %02d pads a one-digit number,
    // and the status line follows.
    std::snprintf(number, sizeof number, entry.state == kSlotUsable ? "Data %02d " : "Data.%02d ", entry.slotNumber);
    return number + entry.statusLine;
}

plat::Rect SlotList::ThumbRect() const
{
    return plat::Rect{scroll_.thumbLeft, scroll_.thumbY, scroll_.thumbRight, scroll_.thumbY + scroll_.thumbHeight};
}

void SlotList::ClampScroll()
{
    Scroll& s = scroll_;
    // offset and thumbY are clamped together. If either drops below 0, both go to 0. If either
    // reaches its end (largestOffset, track), both are pinned there, so list and thumb stay in
    // step at the ends.
    if (s.offset < 0 || s.thumbY < 0) {
        s.offset = 0;
        s.thumbY = 0;
    }
    if (s.offset >= static_cast<int32_t>(s.largestOffset) || s.thumbY >= static_cast<int32_t>(s.track)) {
        s.offset = static_cast<int32_t>(s.largestOffset);
        s.thumbY = static_cast<int32_t>(s.track);
    }
}

void SlotList::GrabThumb()
{
    // grab keeps the pointer's distance from the thumb's top, so the same point of the thumb stays
    // under the pointer while dragging.
    if (Inside(ThumbRect(), mouseX, mouseY)) {
        scroll_.dragging = 1;
        scroll_.grab = mouseY - scroll_.thumbY;
    } else {
        scroll_.dragging = 0;
    }
}

void SlotList::DragThumb()
{
    // Hover over the tab is updated on every call, before the early returns, so HitTest sees the
    // current state.
    tabHover_ = Inside(tabRect_, mouseX, mouseY) ? 1 : 0;
    // A pointer reported at (-1, -1) ends any drag.
    if (mouseX == -1 && mouseY == -1) {
        scroll_.dragging = 0;
        return;
    }
    if (!scroll_.dragging) return;
    // The offset follows the thumb as RowHeight × thumbY / ratio. For example, row height 100,
    // thumbY 30 and ratio 15 give offset 200.
    scroll_.thumbY = mouseY - scroll_.grab;
    // A list that does not scroll keeps its thumb at the top.
    scroll_.offset = scroll_.ratio > 0.f
                         ? static_cast<int32_t>(static_cast<float>(RowHeight()) * scroll_.thumbY / scroll_.ratio)
                         : 0;
    ClampScroll();
}

void SlotList::ScrollByWheel(int32_t delta)
{
    // One row per 120 of wheel delta, sign reversed: -240 moves 2 rows down, raising offset by 2 ×
    // RowHeight and the thumb by 2 × ratio. Integer division drops partial notches, so a delta of
    // 60 moves nothing.
    const int32_t rows = -delta / 120;
    scroll_.offset += rows * RowHeight();
    scroll_.thumbY = static_cast<int32_t>(static_cast<float>(scroll_.thumbY) + static_cast<float>(rows) * scroll_.ratio);
    ClampScroll();
}

int SlotList::HitTest()
{
    // A release that ends a drag selects nothing.
    if (scroll_.dragging) {
        scroll_.dragging = 0;
        return 0;
    }
    // Cleared first, so the tab, bar and miss cases below all leave no hit.
    hitIndex_ = -1;
    // Only the load screen has two pages; a click while the tab is hovered flips between page 0
    // and page 1.
    if (loadScreen_ && tabHover_) {
        shownPage_ = shownPage_ == 0 ? 1 : 0;
        return 0;
    }
    // The bar column includes both its edges. A click above the thumb calls ScrollByWheel(pageStep
    // × 120), which moves pageStep rows up; a click below moves the same distance down.
    if (mouseX >= scroll_.thumbLeft && mouseX <= scroll_.thumbRight) {
        const plat::Rect thumb = ThumbRect();
        if (mouseY <= thumb.top) ScrollByWheel(scroll_.pageStep * 120);
        else if (mouseY >= thumb.bottom) ScrollByWheel(-scroll_.pageStep * 120);
        return 0;
    }
    const int32_t first = loadScreen_ && shownPage_ == 1 ? kSlotsPerPage : 0;
    for (int32_t k = first; k < first + kSlotsPerPage && k < sprites_.entryCount; ++k) {
        // entryRects_ holds the places from the last Draw, so the hit test matches what was last
        // shown.
        if (Inside(entryRects_[static_cast<size_t>(k)], mouseX, mouseY)) {
            hitIndex_ = k;
            break;
        }
    }
    return 0;
}

int32_t SlotList::Select()
{
    // HitTest runs first, so the tab, bar and miss cases leave no hit and return -1.
    HitTest();
    if (hitIndex_ == -1) return -1;
    selection_.flag = 1;
    // The index is split into page and place: a hit of kSlotsPerPage + 2 gives page 1, index 2.
    selection_.page = hitIndex_ < kSlotsPerPage ? 0 : 1;
    selection_.index = hitIndex_ % kSlotsPerPage;
    return hitIndex_;
}

void SlotList::Draw()
{
    Sprites& s = sprites_;
    // Nothing is placed until a scene is set.
    if (!s.scene) return;
    const bool second = loadScreen_ && shownPage_ == 1;
    const int32_t first = second ? kSlotsPerPage : 0;
    // The frame's second texture marks the second page, and is used only when the frame has more
    // than one.
    if (s.frame && s.frame->textures.size() > 1)
        if (PolyMATRIX* m = Instance(s.frame.get(), 0)) m->textureIndex = second ? 1 : 0;

    Place(s.background.get(), 0, 0, kDepthBackground);
    Place(s.frame.get(), 0, 0, kDepthFrame);
    Place(s.bar.get(), scroll_.barX, 0, kDepthBar);
    Place(s.thumb.get(), scroll_.thumbLeft, scroll_.thumbY, kDepthBar);

    // Textures are retired and composed before placement, so every entry placed below already has
    // its texture.
    ShowEntriesInView();
    for (int32_t k = first; k < first + kSlotsPerPage; ++k) {
        const plat::Rect r = EntryPlace(k);
        // The highlight is moved only when an entry is hit.
        if (k == hitIndex_) {
            Place(s.highlight.get(), r.left, r.top, kDepthHighlight);
            if (PolyMATRIX* m = Instance(s.highlight.get(), 0)) m->alpha = 1.f;
        }
        // An entry out of view is not drawn: it would show nothing.
        if (PolyMATRIX* m = Instance(s.entries.get(), static_cast<size_t>(k)); m && InView(r)) {
            m->alpha = 1.f;
            m->SetPosition(static_cast<float>(r.left), static_cast<float>(r.top), kDepthEntries);
        }
        // Places are stored even for entries out of view, for HitTest; the k < kEntries check
        // bounds the array.
        if (k < kEntries) entryRects_[static_cast<size_t>(k)] = r;
    }
    // The corner sprite sits at the fixed point (920, 540).
    if (s.corner && s.cornerShown) Place(s.corner.get(), 920, 540, kDepthBar);
    if (loadScreen_ && tabHover_ && s.tab) {
        if (PolyMATRIX* m = Instance(s.tab.get(), 0)) m->textureIndex = second ? 1 : 0;
        Place(s.tab.get(), tabRect_.left, tabRect_.top, kDepthBar);
    }
}

void SlotList::LinkSceneObjects()
{
    Sprites& s = sprites_;
    if (!s.scene) return;
    const ModelObj* objects[] = {s.entries.get(), s.bar.get(),        s.thumb.get(),     s.frame.get(),
                                 s.tab.get(),     s.background.get(), s.highlight.get(), s.corner.get()};
    // The scene's slots 1 to 8 take the sprites in this order; FreeImages clears the same eight.
    for (int32_t k = 0; k < 8; ++k) s.scene->SetSlotScreenObject(k + 1, const_cast<ModelObj*>(objects[k]));
}

plat::Rect SlotList::EntryPlace(int32_t k) const
{
    const int32_t w = sprites_.entryWidth, h = sprites_.entryHeight;
    // j is the place within the page, with column c = j / kRows and row r = j % kRows, so entries
    // fill a column downward first. Columns are w + 10 apart from a 10-pixel margin: with w = 300,
    // column 1 starts at x = 320. Rows move up by the scroll offset.
    const int32_t j = k % kSlotsPerPage, c = j / kRows, r = j % kRows;
    const int32_t x = c * (w + 10) + 10;
    const int32_t y = r * (h + kRowGap) - scroll_.offset + kListTop;
    return plat::Rect{x, y, x + w, y + h};
}

bool SlotList::InView(const plat::Rect& r) const
{
    // An entry that is only partly inside the scene counts as in view.
    return r.right > 0 && r.bottom > 0 && r.left < sprites_.sceneWidth && r.top < sprites_.sceneHeight;
}

void SlotList::RetireEntry(int32_t k)
{
    Sprites& s = sprites_;
    const auto i = static_cast<size_t>(k);
    // With no texture there is nothing to retire. The texture moves to the spare list and the
    // entries sprite's slot is cleared, so the sprite no longer refers to it.
    if (i >= s.entryTextures.size() || !s.entryTextures[i]) return;
    s.spareEntries.push_back(std::move(s.entryTextures[i]));
    if (s.entries && i < s.entries->textures.size()) s.entries->textures[i] = nullptr;
}

void SlotList::ShowEntriesInView()
{
    Sprites& s = sprites_;
    const int32_t first = loadScreen_ && shownPage_ == 1 ? kSlotsPerPage : 0;
    // Only entries of the shown page that lie in view are shown.
    const auto shown = [&](int32_t k) { return k >= first && k < first + kSlotsPerPage && InView(EntryPlace(k)); };
    // Those that left first, so that their textures serve those that came.
    for (int32_t k = 0; k < s.entryCount; ++k)
        if (!shown(k)) RetireEntry(k);
    for (int32_t k = first; k < first + kSlotsPerPage && k < s.entryCount; ++k)
        if (shown(k)) ComposeEntry(k);
}

int32_t SlotList::EntriesComposed() const
{
    int32_t n = 0;
    for (const auto& t : sprites_.entryTextures) n += t ? 1 : 0;
    return n;
}

void SlotList::DropThumbnails()
{
    for (SlotPage& page : pages_) page.DropThumbnails();
}

void SlotList::ReleaseImages()
{
    // Taken before freeing, so the moment is noted and the memory given back only when something
    // had been built.
    const bool built = Built();
    FreeImages();
    DropThumbnails();
    if (!built) return;
    plat::sys::NoteMoment("slot-screen-left");
    plat::sys::GiveFreedMemoryBack();
}

void SlotList::FreeImages()
{
    Sprites& s = sprites_;
    // The scene's slots are cleared first, so the scene holds no pointer to the sprites reset
    // below.
    if (s.scene)
        for (int32_t k = 1; k <= 8; ++k) s.scene->SetSlotScreenObject(k, nullptr);
    for (auto* sprite : {&s.entries, &s.bar, &s.thumb, &s.frame, &s.tab, &s.background, &s.highlight, &s.corner})
        sprite->reset();
    for (auto* textures : {&s.textures, &s.entryTextures, &s.spareEntries}) {
        // Each texture is released before it is destroyed, and swapping in an empty vector frees
        // the capacity as well, which clear would keep.
        for (auto& t : *textures)
            if (t) t->Release();
        std::vector<std::unique_ptr<TextureData>>().swap(*textures);
    }
    std::vector<uint8_t>().swap(s.entryBase);
    std::vector<uint8_t>().swap(s.entryWork);
    s.font.reset();
    // With no scene, Draw and LinkSceneObjects do nothing until one is set again.
    s.scene = nullptr;
    s.entryCount = 0;
    s.cornerShown = 0;
    // Drag and hover state are reset, so the next screen starts with no drag under way.
    scroll_.dragging = 0;
    tabHover_ = 0;
}
