// A save file (a slot's or a quick save's) as the loader reads it: the image
// parsed whole and each of its nine records restored into a part of its
// kind, as the loader's check does. (The slot scan's reading of the head is
// fuzz_slot_scan.)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/Sound.h"
#include "common/ByteReader.h"
#include "executive/ExecutiveRecord.h"
#include "graphics/compose/CDraw.h"
#include "platform/fonts/Fonts.h"
#include "platform/image/Image.h"
#include "platform/sound/SoundDevice.h"
#include "save/SaveImage.h"
#include "save/SlotPage.h"
#include "text/CTextWin.h"
#include "text/ChoiceWindows.h"
#include "../support/CompositorAccess.h"

// The picture files of the texture code, which no record reaches; the fuzz
// tree has no image library.
namespace image {
bool ReadImageInfo(const uint8_t*, size_t, ImageInfo&) { return false; }
bool DecodeImage(const uint8_t*, size_t, Picture&) { return false; }
bool EncodeJpeg(const uint8_t*, uint32_t, uint32_t, int32_t, int, std::vector<uint8_t>&) { return false; }
bool WriteFileBytes(const std::string&, const std::vector<uint8_t>&) { return false; }
} // namespace image

// No font is made and no sound is played: the records are only read.
namespace plat::fonts {
std::unique_ptr<Font> CreateFont(const FontSpec&) { return nullptr; }
std::vector<std::string> ListJapaneseFamilies() { return {}; }
std::string DefaultJapaneseFamily() { return {}; }
} // namespace plat::fonts
namespace plat::sound {
std::unique_ptr<Device> OpenSystemDevice() { return nullptr; }
} // namespace plat::sound

namespace {

using namespace compositor_access;

class RecordPart final : public CData {
public:
    void Store() override {}
    void Restore() override {}
};

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

template <typename Part, typename Restore> void RestoreInto(Part& part, const SaveImageView::Span& r, Restore restore)
{
    part.LoadRecord(r.data, r.size);
    restore(part);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const auto view = ParseSaveImage(data, size);
    if (!view) return 0;
    Check(PreviewForSlot(view->preview).size() <= view->preview.size());

    RecordPart executive;
    executive.LoadRecord(view->Record(SaveRecord::Executive).data, view->Record(SaveRecord::Executive).size);
    ExecutiveRecord record;
    RecordShape shape;
    shape.arrayCount = 3;
    shape.pageButtonCounts = {2, 5};
    ReadExecutiveRecord(executive, record, shape);
    Check(record.callStack.size() * 24 <= static_cast<size_t>(executive.buffer.size) + 24);

    Sound sound;
    RestoreInto(sound, view->Record(SaveRecord::Sound), [](Sound& p) { p.Restore(); });
    CTextWin text;
    RestoreInto(text, view->Record(SaveRecord::TextWindow), [](CTextWin& p) { p.Restore(); });
    Check(text.history.pageTexts.size() <= TextBacklog::kCapacity);
    Check(text.history.voices.size() <= TextBacklog::kCapacity);
    CSelectWin select;
    RestoreInto(select, view->Record(SaveRecord::SelectWin), [](CSelectWin& p) { p.Restore(); });
    PopupWindow popup;
    RestoreInto(popup, view->Record(SaveRecord::PopupBase), [](PopupWindow& p) { p.Restore(); });
    RestoreInto(popup, view->Record(SaveRecord::PopupExtra), [](PopupWindow& p) { p.RestoreExtra(); });
    SelectpopWindow strip;
    RestoreInto(strip, view->Record(SaveRecord::SelectpopBase), [](SelectpopWindow& p) { p.Restore(); });
    RestoreInto(strip, view->Record(SaveRecord::SelectpopExtra), [](SelectpopWindow& p) { p.RestoreExtra(); });

    CDraw c;
    AddFuzzLayers(c);
    RestoreInto(c, view->Record(SaveRecord::Compositor), [](CDraw& p) { p.Restore(); });
    return 0;
}
