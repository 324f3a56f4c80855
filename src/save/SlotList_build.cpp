// Building the slot screen: its sprites from the 13 pictures, and one
// picture an entry composed on the processor: the entry frame on white, the
// heading and the preview in the layout's text colour, the "New" mark, and
// the slot's thumbnail.

#include <algorithm>
#include <cstring>

#include "archive/CPicture.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"
#include "platform/image/Image.h"
#include "platform/sys/Moments.h"
#include "save/SaveImage.h"
#include "save/SlotList.h"

namespace {

// Where the parts of an entry go, in the entry's pixels.
constexpr int32_t kTextLeft = 185, kHeadingTop = 15, kPreviewTop = 35;
constexpr int32_t kNewMarkX = 365;
constexpr int32_t kThumbnailX = 15, kThumbnailY = 20;
constexpr int32_t kFontHeight = 14;

// A picture drawn on the processor over a buffer of width x height pixels,
// blue, green, red and alpha (always opaque), the top row first: the layout
// a texture takes.
class Canvas {
public:
    Canvas(std::vector<uint8_t>& bytes, int32_t w, int32_t h) : w_(std::max(w, 0)), h_(std::max(h, 0)), bytes_(bytes) {}
    // Fills the buffer with white.
    void Clear() { bytes_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4, 0xFF); }

    // The colour (0x00BBGGRR) over the pixel with a coverage of 0 to 64.
    void Blend(int32_t x, int32_t y, uint32_t colour, int32_t coverage)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
        uint8_t* p = Pixel(x, y);
        const int32_t c[3] = {static_cast<int32_t>(colour >> 16 & 0xFF), static_cast<int32_t>(colour >> 8 & 0xFF),
                              static_cast<int32_t>(colour & 0xFF)};
        for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((p[i] * (64 - coverage) + c[i] * coverage) / 64);
    }
    void Put(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t alpha)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        uint8_t* p = Pixel(x, y);
        const uint8_t src[3] = {b, g, r};
        for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((p[i] * (255 - alpha) + src[i] * alpha) / 255);
    }

private:
    uint8_t* Pixel(int32_t x, int32_t y) { return &bytes_[(static_cast<size_t>(y) * static_cast<size_t>(w_) + x) * 4]; }
    int32_t w_, h_;
    std::vector<uint8_t>& bytes_;
};

// The entry frame drawn over the white canvas, blended by its alpha where
// it has one; false when it holds an image file that cannot be decoded.
bool DrawPicture(Canvas& canvas, const CPicture& picture)
{
    if (picture.holdsImageFile) {
        image::Picture decoded;
        if (!image::DecodeImage(picture.colourPlane.data, static_cast<size_t>(std::max(picture.colourPlane.size, 0)),
                                decoded))
            return false;
        for (uint32_t y = 0; y < decoded.height; ++y)
            for (uint32_t x = 0; x < decoded.width; ++x) {
                const uint8_t* p = &decoded.bgra[(static_cast<size_t>(y) * decoded.width + x) * 4];
                canvas.Put(static_cast<int32_t>(x), static_cast<int32_t>(y), p[0], p[1], p[2], p[3]);
            }
        return true;
    }
    const int64_t stride = PictureRowLength(picture.width);
    const bool alpha = picture.alphaPlane.data && picture.alphaPlane.size > 0;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const int64_t at = y * stride + x * 3;
            if (at + 3 > picture.colourPlane.size) return true;
            const uint8_t* c = picture.colourPlane.data + at;
            const uint8_t a = alpha && at + 3 <= picture.alphaPlane.size ? picture.alphaPlane.data[at] : 255;
            canvas.Put(x, y, c[0], c[1], c[2], alpha ? a : 255);
        }
    return true;
}

// The slot's 160 x 120 thumbnail; a shorter buffer gives what it holds.
void DrawThumbnail(Canvas& canvas, const std::vector<uint8_t>& thumbnail)
{
    for (int32_t y = 0; y < kThumbnailHeight; ++y)
        for (int32_t x = 0; x < kThumbnailWidth; ++x) {
            const size_t at = (static_cast<size_t>(y) * kThumbnailWidth + x) * 3;
            if (at + 3 > thumbnail.size()) return;
            canvas.Put(kThumbnailX + x, kThumbnailY + y, thumbnail[at], thumbnail[at + 1], thumbnail[at + 2], 255);
        }
}

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Text drawn as the slot screen draws it: CP932, broken into lines at word
// ends (a two-byte character is a word of its own) within a rectangle, and
// ended with "..." when it does not fit.
class TextPainter {
public:
    explicit TextPainter(plat::fonts::Font* font) : font_(font) {}

    int32_t Advance(uint32_t code)
    {
        plat::fonts::GlyphMetrics m;
        if (font_) font_->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
        return m.cellIncX > 0 ? m.cellIncX : kFontHeight / 2;
    }

    void DrawGlyph(Canvas& canvas, uint32_t code, int32_t x, int32_t top, uint32_t colour)
    {
        if (!font_) return;
        plat::fonts::GlyphMetrics m;
        const uint32_t size = font_->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
        if (size == 0) return;
        buffer_.resize(size);
        font_->GlyphOutline(code, plat::fonts::kGray8, m, buffer_.data(), size);
        const int32_t baseline = top + kFontHeight * 13 / 16;
        const uint32_t row = plat::fonts::GlyphRowBytes(m.blackBoxX);
        for (uint32_t gy = 0; gy < m.blackBoxY; ++gy)
            for (uint32_t gx = 0; gx < m.blackBoxX; ++gx)
                canvas.Blend(x + m.originX + static_cast<int32_t>(gx), baseline - m.originY + static_cast<int32_t>(gy),
                             colour, buffer_[gy * row + gx]);
    }

    void Draw(Canvas& canvas, const std::string& text, const plat::Rect& box, uint32_t colour)
    {
        // The characters with their codes, and where words may break.
        struct Char {
            uint32_t code;
            bool wordStart;
        };
        std::vector<Char> chars;
        for (size_t i = 0; i < text.size();) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (IsLeadByte(b) && i + 1 < text.size()) {
                chars.push_back({static_cast<uint32_t>(b) << 8 | static_cast<uint8_t>(text[i + 1]), true});
                i += 2;
            } else {
                const bool afterSpace = chars.empty() || chars.back().code == ' ' || chars.back().code > 0xFF;
                chars.push_back({b, b != ' ' && afterSpace});
                ++i;
            }
        }
        // Lines: index ranges of chars.
        std::vector<std::pair<size_t, size_t>> lines;
        const int32_t width = box.Width();
        size_t start = 0;
        while (start < chars.size()) {
            int32_t x = 0;
            size_t end = start, lastBreak = start;
            while (end < chars.size()) {
                const int32_t advance = Advance(chars[end].code);
                if (chars[end].wordStart) lastBreak = end;
                if (x + advance > width && end > start) break;
                x += advance;
                ++end;
            }
            if (end < chars.size() && lastBreak > start) end = lastBreak;
            lines.emplace_back(start, end);
            start = end;
            while (start < chars.size() && chars[start].code == ' ') ++start;
        }
        const int32_t fit = std::max(box.Height() / kFontHeight, 0);
        const bool cut = static_cast<int32_t>(lines.size()) > fit;
        if (cut) lines.resize(static_cast<size_t>(fit));
        for (size_t l = 0; l < lines.size(); ++l) {
            const int32_t top = box.top + static_cast<int32_t>(l) * kFontHeight;
            int32_t x = box.left;
            size_t end = lines[l].second;
            const int32_t dots = 3 * Advance('.');
            if (cut && l + 1 == lines.size()) {
                // Room for the ellipsis at the end of the last line.
                int32_t used = 0;
                size_t keep = lines[l].first;
                while (keep < end && used + Advance(chars[keep].code) + dots <= width) used += Advance(chars[keep++].code);
                end = keep;
            }
            for (size_t i = lines[l].first; i < end; ++i) {
                DrawGlyph(canvas, chars[i].code, x, top, colour);
                x += Advance(chars[i].code);
            }
            if (cut && l + 1 == lines.size())
                for (int d = 0; d < 3; ++d, x += Advance('.')) DrawGlyph(canvas, '.', x, top, colour);
        }
    }

private:
    plat::fonts::Font* font_;
    std::vector<uint8_t> buffer_;
};

} // namespace

void SlotList::Build(D3DScene* scene, const std::array<const CPicture*, kSlotScreenPictures>& pictures,
                     const TextureMaker& makeTexture, LZW* archive)
{
    FreeImages();
    hitIndex_ = -1;
    selection_.index = 0;
    scroll_ = Scroll{};
    tabRect_ = plat::Rect{};
    if (!scene || !makeTexture) return;
    Sprites& s = sprites_;
    s.scene = scene;
    const int32_t sceneWidth = scene->sceneWidth > 0 ? scene->sceneWidth : 1024;
    const int32_t sceneHeight = scene->sceneHeight > 0 ? scene->sceneHeight : 768;
    s.sceneWidth = sceneWidth;
    s.sceneHeight = sceneHeight;

    auto texture = [&](const CPicture* p) -> TextureData* {
        if (!p) return nullptr;
        s.textures.emplace_back(makeTexture(*p));
        return s.textures.back().get();
    };
    auto sprite = [&](const CPicture* p, float depth) -> std::unique_ptr<ModelObj> {
        TextureData* t = texture(p);
        if (!t) return nullptr;
        std::unique_ptr<ModelObj> q = NewScreenQuad(scene, t, 1, depth);
        if (q && !q->instances.empty()) q->instances[0]->alpha = 1.f;
        return q;
    };
    auto width = [](const CPicture* p) { return p ? p->width : 0; };
    auto height = [](const CPicture* p) { return p ? p->height : 0; };

    s.bar = sprite(pictures[2], 2.f);
    scroll_.barX = sceneWidth - width(pictures[2]);
    s.thumb = sprite(pictures[3], 2.f);
    scroll_.thumbHeight = height(pictures[3]);
    scroll_.thumbLeft = sceneWidth - width(pictures[3]);
    scroll_.thumbRight = sceneWidth;
    s.highlight = sprite(pictures[11], 4.f);
    s.corner = sprite(pictures[12], 2.f);

    const CPicture* frame = nullptr;
    if (loadScreen_) {
        s.frame = sprite(pictures[5], 3.f);
        if (s.frame)
            if (TextureData* t = texture(pictures[6])) s.frame->AddTexture(t);
        s.tab = sprite(pictures[8], 2.f);
        if (s.tab)
            if (TextureData* t = texture(pictures[7])) s.tab->AddTexture(t);
        tabRect_ = plat::Rect{800, 0, 800 + width(pictures[7]), height(pictures[7])};
        s.background = sprite(pictures[10], 8.f);
        frame = pictures[1];
        s.entryCount = kEntries;
    } else {
        s.frame = sprite(pictures[4], 3.f);
        s.background = sprite(pictures[9], 8.f);
        frame = pictures[0];
        s.entryCount = kSlotsPerPage;
    }
    BuildEntries(frame, archive);

    // The list scrolls by rows of the entry's height and the gap.
    const int32_t rowHeight = RowHeight();
    scroll_.track = static_cast<float>(sceneHeight - scroll_.thumbHeight);
    scroll_.pageStep = rowHeight > 0 ? static_cast<int32_t>(scroll_.track) / rowHeight : 0;
    const int32_t beyond = (2 * kRows - 2 * scroll_.pageStep) / 2;
    if (beyond > 0) {
        scroll_.ratio = scroll_.track / static_cast<float>(beyond);
        scroll_.largestOffset = static_cast<float>(beyond * rowHeight);
    } else {
        // Everything fits on one screen: nothing to scroll.
        scroll_.ratio = 0.f;
        scroll_.largestOffset = 0.f;
        scroll_.track = 0.f;
    }
    LinkSceneObjects();
    plat::sys::NoteMoment("slot-screen-open");
}

void SlotList::BuildEntries(const CPicture* frame, LZW* archive)
{
    Sprites& s = sprites_;
    s.entryWidth = frame ? frame->width : 0;
    s.entryHeight = frame ? frame->height : 0;
    if (!frame) return;
    // The frame is a picture of table 'b': one that cannot be drawn is named
    // as such, once, whichever screen opens how often.
    auto tell = [&](const std::string& why) {
        if (archive && frame->id >= 0) archive->TellUnshownPicture(frame->id, why);
    };
    // The entries take their size from the frame: without one the screen
    // shows no entries at all.
    if (s.entryWidth <= 0 || s.entryHeight <= 0) {
        tell(std::string(frame->holdsImageFile ? "its image file's header cannot be read" : "it is of no size") +
             ", so the slot screen has no entry size and draws no entries");
        return;
    }

    // What every entry starts from; the frame itself is not needed after.
    Canvas base(s.entryBase, s.entryWidth, s.entryHeight);
    base.Clear();
    if (!DrawPicture(base, *frame))
        tell("its image file of " + std::to_string(std::max(frame->colourPlane.size, 0)) +
             " bytes cannot be decoded, so the slot screen's entries show without their frame");
    s.font = plat::fonts::CreateFont(plat::fonts::FontSpec{kFontHeight, 0, 400, ""});
    s.entryTextures.resize(static_cast<size_t>(s.entryCount));

    // The quad takes its size from the shown page's first entry.
    const int32_t first = loadScreen_ && shownPage_ == 1 ? kSlotsPerPage : 0;
    ComposeEntry(first);
    s.entries = NewScreenQuad(s.scene, s.entryTextures[static_cast<size_t>(first)].get(), s.entryCount, 7.f);
    if (!s.entries) return;
    s.entries->textures.assign(static_cast<size_t>(s.entryCount), nullptr);
    s.entries->textures[static_cast<size_t>(first)] = s.entryTextures[static_cast<size_t>(first)].get();
    for (int32_t k = 0; k < s.entryCount && static_cast<size_t>(k) < s.entries->instances.size(); ++k)
        s.entries->instances[static_cast<size_t>(k)]->textureIndex = k;
    ShowEntriesInView();
}

void SlotList::ComposeEntry(int32_t k)
{
    Sprites& s = sprites_;
    const auto i = static_cast<size_t>(k);
    if (i >= s.entryTextures.size() || s.entryTextures[i] || s.entryBase.empty()) return;
    const SlotPage& page = pages_[k < kSlotsPerPage ? 0 : 1];
    const int32_t slot = k % kSlotsPerPage;
    const SlotLayout& layout = pages_[0].Layout();
    const uint32_t textColour = layout.colours[1], markColour = layout.colours[2];
    const int32_t w = s.entryWidth, h = s.entryHeight;
    s.entryWork = s.entryBase;
    Canvas canvas(s.entryWork, w, h);
    TextPainter painter(s.font.get());
    if (const SlotEntry* entry = page.Entry(slot)) {
        if (entry->state == kSlotUsable) {
            painter.Draw(canvas, EntryHeading(*entry), plat::Rect{kTextLeft, kHeadingTop, w, h}, textColour);
            if (slot == page.Newest()) {
                // Drawn twice, a pixel apart, for a bold look.
                painter.Draw(canvas, "New", plat::Rect{kNewMarkX, kHeadingTop, w, h}, markColour);
                painter.Draw(canvas, "New", plat::Rect{kNewMarkX + 1, kHeadingTop, w, h}, markColour);
            }
            painter.Draw(canvas, entry->preview, plat::Rect{kTextLeft, kPreviewTop, w, h}, textColour);
            DrawThumbnail(canvas, page.Thumbnail(slot));
        } else {
            painter.Draw(canvas, EntryHeading(*entry), plat::Rect{kTextLeft, kHeadingTop, w - 20, h}, textColour);
        }
    }
    // A texture of an entry that left the view serves: the entries are all
    // of one size, and the texels beyond it were never written.
    std::unique_ptr<TextureData> t;
    if (!s.spareEntries.empty()) {
        t = std::move(s.spareEntries.back());
        s.spareEntries.pop_back();
    } else {
        t = std::make_unique<TextureData>();
        if (Succeeded(t->CreateBlank(s.scene->Device(), static_cast<uint32_t>(w), static_cast<uint32_t>(h)))) {
            t->imageInfo.width = static_cast<uint32_t>(w);
            t->imageInfo.height = static_cast<uint32_t>(h);
        }
    }
    if (t->texture) t->texture->WriteTexels(plat::Rect{0, 0, w, h}, s.entryWork.data(), w * 4);
    if (s.entries && i < s.entries->textures.size()) s.entries->textures[i] = t.get();
    s.entryTextures[i] = std::move(t);
}
