// Hostile message text and text window records: the record read back, the
// restored page and the history page redrawn, a message typed and laid out
// at once, on the logical screen's surface with a geometry from the input.
// Glyphs come from a font of boxes whose size and place follow the code, so
// that glyphs reach out of their cells and off the surface.

#include <algorithm>
#include <cstring>
#include <memory>

#include "graphics/compose/CDraw.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/image/Image.h"
#include "text/CTextWin.h"

namespace plat::fonts {
namespace {

class BoxFont final : public Font {
public:
    explicit BoxFont(const FontSpec& spec) : spec_(spec) {}
    uint32_t GlyphOutline(uint32_t code, GlyphFormat format, GlyphMetrics& m, uint8_t* buffer, uint32_t size) override
    {
        m = GlyphMetrics{};
        if (code % 17 == 0) return 0;
        m.blackBoxX = 1 + code % 11;
        m.blackBoxY = 1 + (code >> 3) % 13;
        m.originX = static_cast<int32_t>(code % 13) - 6;
        m.originY = static_cast<int32_t>((code >> 5) % 70) - 10;
        m.cellIncX = static_cast<int16_t>(m.blackBoxX);
        const uint32_t bytes = GlyphRowBytes(m.blackBoxX) * m.blackBoxY;
        if (!buffer || size < bytes) return bytes;
        const uint32_t top = format == kGray2 ? 4 : 64;
        for (uint32_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>((code + i) % (top + 1));
        return bytes;
    }
    const FontSpec& Spec() const override { return spec_; }

private:
    FontSpec spec_;
};

} // namespace

std::unique_ptr<Font> CreateFont(const FontSpec& spec) { return std::make_unique<BoxFont>(spec); }
std::vector<std::string> ListJapaneseFamilies() { return {}; }
std::string DefaultJapaneseFamily() { return {}; }
void InstallFamilyLister(FamilyLister) {}
void UseFontFile(const std::string&) {}

} // namespace plat::fonts

// No picture files are read or written here.
namespace image {
bool ReadImageInfo(const uint8_t*, size_t, ImageInfo&) { return false; }
bool DecodeImage(const uint8_t*, size_t, Picture&) { return false; }
bool EncodeJpeg(const uint8_t*, uint32_t, uint32_t, int32_t, int, std::vector<uint8_t>&) { return false; }
bool WriteFileBytes(const std::string&, const std::vector<uint8_t>&) { return false; }
} // namespace image

namespace {

class Input {
public:
    Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    uint8_t Byte() { return at_ < n_ ? d_[at_++] : 0; }
    const uint8_t* Take(size_t k, size_t& got)
    {
        got = std::min(k, n_ - std::min(at_, n_));
        const uint8_t* p = d_ + std::min(at_, n_);
        at_ += got;
        return p;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::FakeDevice device{gfx::PresentParameters{}};
    Input in(data, size);
    CDraw compositor;
    CTextWin w;
    w.textSize = in.Byte() % 70;
    w.edgeWidth = in.Byte() % 20;
    w.characterGap = static_cast<int8_t>(in.Byte()) + w.edgeWidth;
    w.lineGap = static_cast<int8_t>(in.Byte());
    w.lineLimit = in.Byte() % 16 - 1;
    w.outlineFlag = in.Byte() & 1;
    w.backgroundFlag = in.Byte() & 1;
    TextState& s = w.state;
    s.left = static_cast<int8_t>(in.Byte()) * 5;
    s.top = static_cast<int8_t>(in.Byte()) * 4;
    s.right = s.left + in.Byte() * 5;
    s.bottom = s.top + in.Byte() * 4;
    s.penX = s.left;
    s.penY = s.top;
    s.layout = 0;
    w.characterDelay = in.Byte() % 3;
    w.instantText = in.Byte() & 1;
    w.fastSkip = in.Byte() & 1;
    w.CreateTextFonts(nullptr, w.textSize);
    w.ParseLineBreakRules("AH:\x81\x41\x81\x42", "AL:\x81\x76", "WC:\x81\x41");
    // One surface for every run: making 4 MB anew each time would be most of
    // the run's work.
    static TextureData* surface = [] {
        auto* t = new TextureData();
        t->CreateBlankSystemMemory(&device, 1024, 768);
        return t;
    }();
    w.drawingTexture.reset(surface);

    // A text window record, its page and its history drawn again.
    size_t got = 0;
    const uint8_t* record = in.Take(static_cast<size_t>(in.Byte()) * 8, got);
    w.LoadRecord(record, static_cast<int32_t>(got));
    w.Restore();
    w.DrawMessage(compositor, nullptr);
    w.history.browseIndex = in.Byte() % 60 - 1;
    w.RenderBacklogPage();
    w.state.clickWait = 0;
    w.Store();

    // The rest is a message, typed and laid out.
    const uint8_t key = in.Byte();
    const uint8_t* text = in.Take(ScriptLine::kCapacity - 1, got);
    ScriptLine line;
    line.data[0] = 'S';
    for (size_t i = 0; i < got; ++i) line.data[1 + i] = text[i];
    line.length = static_cast<int32_t>(got + 1);
    line.key = key;
    for (int step = 0; step < 400; ++step) {
        if (w.StepTextOutput(compositor, nullptr, line, 16, 0) == 0) break;
        if (w.state.clickWait) {
            w.NewTextPage();
            w.PushPageToBacklog();
            w.ClearTextSurface();
            w.state.clickWait = 0;
        }
    }
    w.state.position = 0;
    for (int step = 0; step < 400 && w.LayoutMessageAtOnce(compositor, nullptr, line, 16, 0) != 0; ++step) {
    }
    static_cast<void>(w.drawingTexture.release());
    return 0;
}
