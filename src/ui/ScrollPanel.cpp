/*
 * Runs the message-history panel: a column of text rows drawn over a frozen picture of the game,
 * with a scroll bar at the right edge. ParsePictureIds and LoadPictures fetch the panel's
 * pictures. ShowHistory then makes the textures and quads through Build, takes the row textures
 * from the text window through SetRows, and gives every quad to the scene's panel slots. Each
 * frame Draw positions the quads from scrollOffset_ and thumbY_, which the wheel, drag and click
 * handlers keep in step through ClampScroll. ReleaseImages empties the slots before the objects
 * are freed, and the destructor calls it.
 */
#include "ui/ScrollPanel.h"

#include <algorithm>

#include "archive/LZW.h"
#include "common/NumberStrings.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "text/CTextWin.h"

namespace {

// The depths the panel's parts are drawn at: the bar in front, the rows and
// the frame, the frozen game behind.
constexpr float kBarDepth = 2.f;
constexpr float kRowDepth = 3.f;
constexpr float kBackdropDepth = 4.f;
// The rows quad draws each row's background with instance i and its page text with instance
// rowCount_ + i, so it needs two instances per possible row.
constexpr int32_t kRowsQuadInstances = 2 * ScrollPanel::kMaxRows;
// One wheel notch in Windows wheel units; OnMouseWheel scrolls one row per notch.
constexpr int32_t kWheelNotch = 120;

// The scene's panel slots, numbered from 1: rows, track, thumb, backdrop,
// frame.
enum PanelSlot : int32_t { kRowsSlot = 1, kTrackSlot, kThumbSlot, kBackdropSlot, kFrameSlot };

} // namespace

ScrollPanel::~ScrollPanel() { ReleaseImages(); }

void ScrollPanel::ParsePictureIds(std::string_view text)
{
    // Each id takes two bytes of the text; a shorter text stops the loop and leaves the remaining
    // ids as they were.
    for (size_t i = 0; i < kPictureCount && 2 * i + 1 < text.size(); ++i)
        pictureIds_[i] = DecodeSignedLayoutNumber(static_cast<uint8_t>(text[2 * i]),
                                                  static_cast<uint8_t>(text[2 * i + 1]));
}

void ScrollPanel::LoadPictures(LZW& archive)
{
    for (size_t i = 0; i < kPictureCount; ++i) {
        const int32_t id = pictureIds_[i];
        // A picture that fails to load is stored as null; every later use checks for this and
        // treats its size as 0.
        pictures_[i] = archive.LoadPicture(id, 0, 0) ? archive.GetPicture(id) : nullptr;
    }
}

void ScrollPanel::ShowHistory(CDraw& compositor, CTextWin& textWindow)
{
    // At most kMaxRows pages are shown, and Build clamps the count again.
    const auto pages = static_cast<int32_t>(std::min<size_t>(textWindow.history.pageTexts.size(), kMaxRows));
    Build(compositor, pages);
    // The row backgrounds and the frame take the current button map's alpha, or 0 without a button
    // map; each texture's own alpha map is saved before the level is applied.
    const uint8_t alpha = textWindow.currentButtonMap ? textWindow.currentButtonMap->alpha : 0;
    for (TextureData* t : {textures_.rowBackground.get(), textures_.markedRow.get(), textures_.frame.get()})
        if (t) {
            t->SaveAlphaMap();
            t->ApplyAlphaLevel(alpha);
        }
    gfx::Device* device = scene_ ? scene_->Device() : nullptr;
    auto rows = textWindow.BuildHistoryList(device, RowWidth(), RowHeight());
    // Keeps only the newest rowCount_ rows by dropping from the front: 40 rows with rowCount_ 30
    // keep rows 10 to 39.
    if (rows.size() > static_cast<size_t>(rowCount_)) rows.erase(rows.begin(), rows.end() - rowCount_);
    SetRows(std::move(rows), &textWindow.history.voices);
}

void ScrollPanel::CaptureBackdrop(CDraw& compositor)
{
    // Draws into the backdrop target, so it does nothing until Build has created it.
    if (textures_.backdrop) compositor.RenderToTarget(textures_.backdrop.get(), 0);
}

std::unique_ptr<TextureData> ScrollPanel::TextureOf(CDraw& compositor, PictureRole role)
{
    CPicture* picture = pictures_[role];
    if (!picture) return nullptr;
    auto t = std::make_unique<TextureData>();
    compositor.UploadPictureToTexture(*t, *picture);
    if (!t->texture) return nullptr;
    // For pictures holding an image file the sizes come from the decoded texture, because
    // RowHeight, RowWidth and Build read the sizes from the picture.
    if (picture->holdsImageFile) {
        picture->width = static_cast<int32_t>(t->imageInfo.width);
        picture->height = static_cast<int32_t>(t->imageInfo.height);
    }
    return t;
}

std::unique_ptr<ModelObj> ScrollPanel::QuadOn(D3DScene& scene, TextureData* texture, int32_t instances, float depth)
{
    if (!texture) return nullptr;
    auto q = std::make_unique<ModelObj>();
    if (Failed(q->CreateWithTexture(scene.Device(), texture))) return nullptr;
    q->SetMatrixCount(instances);
    q->screenPlaced = 1;
    q->FitQuadToTexture(scene.Device(), 0, scene.cameraDistance, depth);
    q->currentInstance = q->instances[0].get();
    // Only single-instance quads start opaque; Draw sets the alpha of each rows instance it
    // places.
    if (instances == 1) q->instances[0]->alpha = 1.f;
    scene.AttachDefaultRenderStates(q.get());
    q->vertexAlphaShader = scene.vertexAlphaShader;
    return q;
}

int32_t ScrollPanel::RowHeight() const
{
    const CPicture* p = pictures_[kRowBackground];
    return p ? p->height : 0;
}

int32_t ScrollPanel::RowWidth() const
{
    const CPicture* p = pictures_[kRowBackground];
    return p ? p->width : 0;
}

void ScrollPanel::Build(CDraw& compositor, int32_t rowCount)
{
    // Rebuilding frees the previous panel first, its scene slots included.
    ReleaseImages();
    scene_ = compositor.Scene();
    if (!scene_) return;
    D3DScene& scene = *scene_;
    // Keeps rowCount_ within 0..kMaxRows, the range the rows quad has instances for.
    rowCount_ = std::clamp(rowCount, 0, kMaxRows);
    screenWidth_ = scene.sceneWidth;
    screenHeight_ = scene.sceneHeight;

    textures_.rowBackground = TextureOf(compositor, kRowBackground);
    textures_.markedRow = TextureOf(compositor, kMarkedRow);
    textures_.track = TextureOf(compositor, kTrack);
    textures_.thumb = TextureOf(compositor, kThumb);
    textures_.frame = TextureOf(compositor, kFrame);

    quads_.rows = QuadOn(scene, textures_.rowBackground.get(), kRowsQuadInstances, kRowDepth);
    quads_.track = QuadOn(scene, textures_.track.get(), 1, kBarDepth);
    quads_.thumb = QuadOn(scene, textures_.thumb.get(), 1, kBarDepth);
    quads_.frame = QuadOn(scene, textures_.frame.get(), 1, kRowDepth);

    // A screen-sized render target filled with 0xFFFFFFFF until CaptureBackdrop draws into it.
    textures_.backdrop = std::make_unique<RenderTargetScene>();
    textures_.backdrop->Create(scene.Device(), screenWidth_, screenHeight_, 0);
    textures_.backdrop->FillSolidColor(0xFFFFFFFFu);
    quads_.backdrop = QuadOn(scene, textures_.backdrop.get(), 1, kBackdropDepth);
    if (quads_.backdrop) quads_.backdrop->instances[0]->textureIndex = 0;

    // The panel opens at the end of the history, the thumb at the bottom.
    const CPicture* track = pictures_[kTrack];
    const CPicture* thumb = pictures_[kThumb];
    const int32_t trackWidth = track ? track->width : 0, trackHeight = track ? track->height : 0;
    const int32_t thumbWidth = thumb ? thumb->width : 0, thumbHeight = thumb ? thumb->height : 0;
    const int32_t h = RowHeight();
    trackX_ = screenWidth_ - trackWidth;
    thumbX_ = screenWidth_ - thumbWidth;
    thumbRight_ = screenWidth_;
    // The thumb's first rectangle sits at the bottom of the track, from trackHeight - thumbHeight
    // to trackHeight.
    thumbRect_ = plat::Rect{thumbX_, trackHeight - thumbHeight, screenWidth_, trackHeight};
    // Rows that fit on the screen; only rows beyond these scroll. With a screen 600 high, rows 40
    // high and 30 rows, 15 fit and d is 15; a track 600 high with a thumb 60 high then gives 540 /
    // 15 = 36 pixels a row and a largest offset of 40 * 15 = 600.
    rowsPerPage_ = h > 0 ? screenHeight_ / h : 0;
    int32_t d = rowCount_ - rowsPerPage_;
    if (d > 0) {
        pixelsPerRow_ = static_cast<float>(trackHeight - thumbHeight) / static_cast<float>(d);
    } else {
        // When every row fits, d is 0, so the largest scroll offset is 0 and nothing scrolls.
        pixelsPerRow_ = static_cast<float>(trackHeight);
        d = 0;
    }
    largestThumbY_ = screenHeight_ - thumbHeight;
    largestScrollOffset_ = static_cast<float>(h * d);
    // The panel opens at the bottom, with both the offset and the thumb at their largest values.
    scrollOffset_ = static_cast<int32_t>(largestScrollOffset_);
    thumbY_ = largestThumbY_;
    dragging_ = false;

    // The slot numbers are fixed; ReleaseImages empties the same range, 1 to 5.
    scene.SetPanelObject(kRowsSlot, quads_.rows.get());
    scene.SetPanelObject(kTrackSlot, quads_.track.get());
    scene.SetPanelObject(kThumbSlot, quads_.thumb.get());
    scene.SetPanelObject(kBackdropSlot, quads_.backdrop.get());
    scene.SetPanelObject(kFrameSlot, quads_.frame.get());
}

void ScrollPanel::SetRows(std::vector<std::unique_ptr<TextureData>> pages, const std::vector<int32_t>* voices)
{
    // The panel owns the page textures, but the voice list is only borrowed from the text window's
    // history and must outlive the rows.
    pageTextures_ = std::move(pages);
    rowVoices_ = voices;
    rowRects_.clear();
    const int32_t h = RowHeight(), w = RowWidth();
    for (size_t i = 0; i < pageTextures_.size(); ++i) {
        // Rows are laid out top down at their unscrolled positions; Draw rewrites these
        // rectangles.
        const auto y = static_cast<int32_t>(i) * h;
        rowRects_.push_back(plat::Rect{0, y, w, y + h});
    }
    ModelObj* rows = quads_.rows.get();
    if (!rows) return;
    // The rows quad draws a page with each of its texture indexes below the
    // page count, and the two row backgrounds after them.
    rows->ClearTextures();
    for (auto& t : pageTextures_) rows->AddTexture(t.get());
    // With 12 pages, textures 0 to 11 are the pages, 12 the normal background and 13 the marked
    // one.
    normalRowIndex_ = static_cast<int32_t>(pageTextures_.size());
    markedRowIndex_ = normalRowIndex_ + 1;
    rows->AddTexture(textures_.rowBackground.get());
    rows->AddTexture(textures_.markedRow.get());
}

void ScrollPanel::Draw()
{
    // A missing quad, or an index past its instances, is skipped.
    const auto place = [](ModelObj* q, size_t i, float x, float y, float z) {
        if (q && i < q->instances.size()) q->instances[i]->SetPosition(x, y, z);
    };
    place(quads_.frame.get(), 0, 0.f, 0.f, kRowDepth);
    place(quads_.backdrop.get(), 0, 0.f, 0.f, kBackdropDepth);
    place(quads_.track.get(), 0, static_cast<float>(trackX_), 0.f, kBarDepth);
    place(quads_.thumb.get(), 0, static_cast<float>(thumbX_), static_cast<float>(thumbY_), kBarDepth);

    const int32_t h = RowHeight(), w = RowWidth();
    ModelObj* rows = quads_.rows.get();
    for (size_t i = 0; i < rowRects_.size(); ++i) {
        // Row i's y is its unscrolled top minus scrollOffset_: with rows 40 high and offset 600,
        // row 20 is at 200.
        const float y = static_cast<float>(static_cast<int32_t>(i) * h - scrollOffset_);
        // Every row's hit rectangle is updated, visible or not, so OnLButtonDown tests the
        // positions from the last Draw.
        rowRects_[i] = plat::Rect{0, static_cast<int32_t>(y), w, static_cast<int32_t>(y + static_cast<float>(h))};
        // Only rows overlapping the screen get their instances set.
        if (!rows || !(y > static_cast<float>(-h) && y < static_cast<float>(screenHeight_))) continue;
        const size_t page = static_cast<size_t>(rowCount_) + i, background = i;
        if (page >= rows->instances.size()) continue;
        // A row whose voice entry is not -1 gets the marked background.
        const bool voiced = rowVoices_ && i < rowVoices_->size() && (*rowVoices_)[i] != -1;
        PolyMATRIX& text = *rows->instances[page];
        text.SetPosition(0.f, y, kRowDepth);
        text.alpha = 1.f;
        text.textureIndex = static_cast<int32_t>(i);
        PolyMATRIX& back = *rows->instances[background];
        back.SetPosition(0.f, y, kRowDepth);
        back.alpha = 1.f;
        back.textureIndex = voiced ? markedRowIndex_ : normalRowIndex_;
    }
}

void ScrollPanel::ClampScroll()
{
    // Either value below 0 resets both to the top, and a thumb past its largest y sends both to
    // the bottom; the thumb rectangle then follows thumbY_.
    if (scrollOffset_ < 0 || thumbY_ < 0) {
        scrollOffset_ = 0;
        thumbY_ = 0;
    }
    if (thumbY_ > largestThumbY_) {
        scrollOffset_ = static_cast<int32_t>(largestScrollOffset_);
        thumbY_ = largestThumbY_;
    }
    const int32_t thumbHeight = pictures_[kThumb] ? pictures_[kThumb]->height : 0;
    thumbRect_ = plat::Rect{thumbX_, thumbY_, thumbRight_, thumbY_ + thumbHeight};
}

void ScrollPanel::OnMouseWheel(int32_t delta)
{
    // A positive delta gives negative steps and scrolls up: delta 240 moves the thumb up by 2 *
    // pixelsPerRow_ and the offset by two row heights. Partial notches truncate toward 0.
    const int32_t steps = -delta / kWheelNotch;
    thumbY_ = static_cast<int32_t>(static_cast<float>(thumbY_) + pixelsPerRow_ * static_cast<float>(steps));
    scrollOffset_ += RowHeight() * steps;
    ClampScroll();
}

void ScrollPanel::OnMouseMove()
{
    // A pointer at (-1, -1) ends any drag.
    if (pointerX_ == -1 && pointerY_ == -1) {
        dragging_ = false;
        return;
    }
    if (!dragging_) return;
    // The thumb keeps the grip offset taken at button-down, and the scroll offset is derived from
    // the thumb: thumbY_ 180 at 36 pixels a row is 5 rows, an offset of 200 with rows 40 high.
    thumbY_ = pointerY_ - grabOffset_;
    // A bar whose track is no taller than its thumb scrolls nothing.
    scrollOffset_ = pixelsPerRow_ > 0.f
                        ? static_cast<int32_t>(static_cast<float>(thumbY_) / pixelsPerRow_ * static_cast<float>(RowHeight()))
                        : 0;
    ClampScroll();
    // Moving the pointer more than 100 pixels left of the thumb ends the drag.
    if (pointerX_ < thumbX_ - 100) dragging_ = false;
}

int32_t ScrollPanel::OnLButtonDown()
{
    const int32_t x = pointerX_, y = pointerY_;
    // Returns -1 for any click the bar handles and the row index for a click on a row.
    if (thumbRect_.Contains(x, y)) {
        grabOffset_ = y - thumbY_;
        dragging_ = true;
        return -1;
    }
    dragging_ = false;
    // A click in the bar's column above the thumb scrolls up one screen of rows, below it down
    // one, as rowsPerPage_ wheel notches.
    if (thumbRect_.left <= x && x <= thumbRect_.right) {
        if (y <= thumbRect_.top) {
            OnMouseWheel(rowsPerPage_ * kWheelNotch);
            return -1;
        }
        if (y >= thumbRect_.bottom) {
            OnMouseWheel(static_cast<int16_t>(rowsPerPage_ * -kWheelNotch));
            return -1;
        }
    }
    // Rows are tested in order, so the first row containing the point wins.
    for (size_t i = 0; i < rowRects_.size(); ++i)
        if (rowRects_[i].Contains(x, y)) return static_cast<int32_t>(i);
    return -1;
}

void ScrollPanel::ReleaseRows()
{
    // The rows quad's texture list is cleared before the page textures it points at are freed.
    if (quads_.rows) quads_.rows->ClearTextures();
    pageTextures_.clear();
    rowRects_.clear();
    rowVoices_ = nullptr;
}

void ScrollPanel::ReleaseImages()
{
    // Every opening makes its rows anew: the last ones go with the panel.
    ReleaseRows();
    // The slots are emptied before the quads are destroyed, so the scene never holds freed
    // objects.
    if (scene_)
        for (int32_t slot = kRowsSlot; slot <= kFrameSlot; ++slot) scene_->SetPanelObject(slot, nullptr);
    scene_ = nullptr;
    // Assigning empty structs frees every quad and texture, the quads before the textures they
    // use.
    quads_ = Quads{};
    textures_ = Textures{};
    dragging_ = false;
}

void ScrollPanel::ReleaseBackdrop()
{
    // Only the backdrop's slot, quad and target go; the rest of the panel stays.
    if (scene_) scene_->SetPanelObject(kBackdropSlot, nullptr);
    quads_.backdrop.reset();
    textures_.backdrop.reset();
}
