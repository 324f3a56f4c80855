#pragma once
// The history panel (engine mode 6): every page of the message history as a
// row of its own, stacked from top to bottom over a frozen picture of the
// game, with a scroll bar at the right edge. The wheel, the thumb and clicks
// on the track scroll it; a click on a row gives that row's index, whose
// voice the executive plays again.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "platform/Rect.h"

class CDraw;
class CPicture;
class CTextWin;
class D3DScene;
class LZW;

class ScrollPanel {
public:
    // The panel's pictures, in the order of the title's configuration.
    enum PictureRole : size_t { kRowBackground = 0, kTrack = 1, kThumb = 2, kMarkedRow = 3, kFrame = 4 };
    static constexpr size_t kPictureCount = 5;
    // Rows the rows quad can draw: a background and a page for each.
    static constexpr int32_t kMaxRows = 50;

    ScrollPanel() = default;
    ~ScrollPanel();
    ScrollPanel(const ScrollPanel&) = delete;
    ScrollPanel& operator=(const ScrollPanel&) = delete;

    // The five picture ids from the title's configuration: two bytes each
    // (hi, lo), hi read as a signed byte, 0xFF counting as 0. A shorter text
    // leaves the missing ids as they were.
    void ParsePictureIds(std::string_view text);
    int32_t PictureId(PictureRole role) const { return pictureIds_[role]; }

    // The opening, in its order: the five pictures loaded and kept in the
    // archive's cache; every history page made a row over them (the rows
    // take the alpha of the message window's map); the game's current
    // picture rendered into the backdrop.
    void LoadPictures(LZW& archive);
    void ShowHistory(CDraw& compositor, CTextWin& textWindow);
    void CaptureBackdrop(CDraw& compositor);
    // The quads, the bar, the backdrop and every row made for the row count
    // given (from the pictures kept); the panel opens at the end of the
    // history.
    void Build(CDraw& compositor, int32_t rowCount);
    // The rows: a texture and a rectangle for each page, and the voice list
    // that marks voiced rows.
    void SetRows(std::vector<std::unique_ptr<TextureData>> pages, const std::vector<int32_t>* voices);
    // The pictures the panel is built from (not owned; the archive keeps
    // them).
    void SetPicture(PictureRole role, CPicture* picture) { pictures_[role] = picture; }
    RenderTargetScene* Backdrop() const { return textures_.backdrop.get(); }

    // Places everything for the coming frame.
    void Draw();

    // The pointer in screen pixels; (-1, -1) once it left the client area.
    void SetPointer(int32_t x, int32_t y)
    {
        pointerX_ = x;
        pointerY_ = y;
    }
    // delta: the signed wheel delta; a notch away from the user scrolls up.
    void OnMouseWheel(int32_t delta);
    void OnMouseMove();
    // A press: on the thumb it grabs it; on the bar above or below the thumb
    // it scrolls a page; on a row it gives the row's index. -1 otherwise.
    int32_t OnLButtonDown();
    void EndDrag() { dragging_ = false; }

    // Everything the panel made, the rows included, is let go and the
    // scene's panel slots emptied.
    void ReleaseImages();
    // Only the backdrop and its target (they go with the window graphics
    // when the device is reset).
    void ReleaseBackdrop();

    int32_t ReturnMode() const { return returnMode_; }
    void SetReturnMode(int32_t mode) { returnMode_ = mode; }

    // The scroll state, for the input's tests and the frame.
    int32_t RowCount() const { return rowCount_; }
    int32_t RowsPerPage() const { return rowsPerPage_; }
    int32_t ScrollOffset() const { return scrollOffset_; }
    float LargestScrollOffset() const { return largestScrollOffset_; }
    int32_t ThumbY() const { return thumbY_; }
    int32_t LargestThumbY() const { return largestThumbY_; }
    float PixelsPerRow() const { return pixelsPerRow_; }
    const plat::Rect& ThumbRect() const { return thumbRect_; }
    bool Dragging() const { return dragging_; }
    const std::vector<plat::Rect>& RowRects() const { return rowRects_; }
    ModelObj* RowsQuad() const { return quads_.rows.get(); }

private:
    // A texture from one of the pictures; an image file's picture takes the
    // texture's size.
    std::unique_ptr<TextureData> TextureOf(CDraw& compositor, PictureRole role);
    // A world quad fitted to its texture for the depth it is drawn at.
    std::unique_ptr<ModelObj> QuadOn(D3DScene& scene, TextureData* texture, int32_t instances, float depth);
    void ClampScroll();
    int32_t RowHeight() const;
    int32_t RowWidth() const;
    void ReleaseRows();

    int32_t returnMode_ = 0;
    std::array<CPicture*, kPictureCount> pictures_{};
    std::array<int32_t, kPictureCount> pictureIds_{};
    struct Quads {
        std::unique_ptr<ModelObj> rows, track, thumb, backdrop, frame;
    } quads_;
    std::vector<std::unique_ptr<TextureData>> pageTextures_;
    struct Textures {
        std::unique_ptr<TextureData> thumb, track, rowBackground, markedRow, frame;
        std::unique_ptr<RenderTargetScene> backdrop;
    } textures_;
    std::vector<plat::Rect> rowRects_;
    const std::vector<int32_t>* rowVoices_ = nullptr;
    D3DScene* scene_ = nullptr;
    plat::Rect thumbRect_;
    int32_t rowCount_ = 0;
    int32_t thumbX_ = 0, thumbRight_ = 0;
    int32_t grabOffset_ = 0;
    int32_t thumbY_ = 0;
    int32_t trackX_ = 0;
    float pixelsPerRow_ = 0.f;
    int32_t largestThumbY_ = 0;
    bool dragging_ = false;
    int32_t rowsPerPage_ = 0;
    int32_t scrollOffset_ = 0;
    float largestScrollOffset_ = 0.f;
    int32_t pointerX_ = -1, pointerY_ = -1;
    int32_t normalRowIndex_ = 0, markedRowIndex_ = 0;
    int32_t screenWidth_ = 0, screenHeight_ = 0;
};
