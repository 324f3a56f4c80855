// The picture cache: loading pictures by id with their reference counts,
// lookups, and the releases of single pictures and of a layer's pictures;
// the frame animations built on it.

#include "archive/LZW.h"
#include "common/ScriptException.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "records/GGClickableMap.h"

std::unique_ptr<CPicture> LZW::DecodeEntryPicture(int32_t* decoded)
{
    // Decodes the current entry bytes into a fresh picture. A negative result gives null, and the
    // raw result is handed back through decoded when asked for. A script exception frees the
    // scratch, shows its text in a message box when a window exists, and is rethrown.
    std::unique_ptr<CPicture> picture = NewPicture();
    try {
        const int32_t r = DecodePicture(*picture, EntryBytes(), static_cast<size_t>(EntrySize()));
        if (decoded) *decoded = r;
        if (r < 0) picture.reset();
    } catch (const ScriptException& e) {
        FreeLzssBuffers();
        if (window) window->MessageBox(e.what(), Cp932ToUtf8(WindowTitle()), plat::MB_OK);
        throw;
    }
    return picture;
}

int LZW::LoadPicture(int32_t id, int32_t x, int32_t y)
{
    const auto slot = pictureCache.find(id);
    // A cached picture with a real id is only moved: its x, y and rect change and it gains a
    // reference. The sums are done unsigned so they wrap rather than overflow as signed numbers.
    if (CPicture* cached = slot == pictureCache.end() ? nullptr : slot->second.get(); cached && cached->id != -1) {
        cached->x = x;
        cached->y = y;
        cached->rect = {x, y, static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(cached->width)),
                        static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(cached->height))};
        cached->referenceCount = static_cast<int32_t>(static_cast<uint32_t>(cached->referenceCount) + 1);
        return 1;
    }
    const ArchiveMap* entry = PictureEntry(id);
    if (!entry) return 0;
    // The subject marks this as a picture, so failures go to the picture log.
    if (ReadEntry(*entry, kReadMediaFile, true, ReadSubject{true, 'b', id}) < 0) return 0;
    // Ids up to trackedPictureCount are marked seen once their bytes are read, even if they then
    // fail to decode.
    if (id <= trackedPictureCount) seenPictures[id] = 1;

    int32_t decoded = 0;
    std::unique_ptr<CPicture> picture = DecodeEntryPicture(&decoded);
    // A picture that decodes to nothing leaves its place empty: the
    // terminal is told what was wrong with its bytes.
    if (decoded <= 0) {
        const uint32_t n = static_cast<uint32_t>(EntrySize());
        std::string why;
        if (entry->storedSize == 0) why = "its entry holds no bytes";
        else if (n == 0) why = "its packed bytes unpack to nothing";
        else if (decoded < 0) why = "its packed picture does not fit in its bytes";
        else why = "its bytes are of no picture kind (the first is " + std::to_string(EntryBytes()[0]) + ")";
        // For example, 1000 decoded bytes against 4096 claimed adds the note that the data ended
        // early.
        if (n > 0 && n < entry->unpackedSize)
            why += ", its packed data ending after " + std::to_string(n) + " of its " +
                   std::to_string(entry->unpackedSize) + " bytes";
        TellUnshownPicture(id, why);
    }
    FreeLzssBuffers();
    if (!picture) return 0;
    picture->x = x;
    picture->y = y;
    picture->id = id;
    picture->referenceCount = 1;
    // A new picture starts with one reference. Assigning the slot destroys any picture that was
    // there before.
    pictureCache[id] = std::move(picture);
    return 1;
}

// operator[] adds an empty slot for an unknown id and returns null.
CPicture* LZW::GetPicture(int32_t id) { return pictureCache[id].get(); }

std::unique_ptr<CPicture> LZW::SetPicture(int32_t id, std::unique_ptr<CPicture> picture)
{
    // The previous picture is handed back to the caller, not destroyed.
    std::swap(pictureCache[id], picture);
    return picture;
}

void LZW::ReleasePicture(int32_t id)
{
    const auto it = pictureCache.find(id);
    // Drops the picture whatever its count; the slot stays, holding null.
    if (it != pictureCache.end()) it->second.reset();
}

bool LZW::GiveBackReferences(int32_t id, int32_t c)
{
    const auto it = pictureCache.find(id);
    if (it == pictureCache.end() || !it->second) return false;
    CPicture& p = *it->second;
    // The count is reduced unsigned so that it wraps. For example, count 3 and c 3 give 0, which
    // destroys the picture. The result is true whenever a picture was there.
    p.referenceCount = static_cast<int32_t>(static_cast<uint32_t>(p.referenceCount) - static_cast<uint32_t>(c));
    if (p.referenceCount <= 0) it->second.reset();
    return true;
}

namespace {

// The layer's placement count of a picture; 0 when it has none.
int32_t PlacementCount(const LayerLayout& layer, int32_t id)
{
    const auto it = layer.placementCounts.find(id);
    return it == layer.placementCounts.end() ? 0 : it->second;
}

} // namespace

void LZW::ReleaseLayerPictures(LayerLayout& layer, const LayerClipPlayer& clip, int32_t shown)
{
    // A shown layer keeps all of its pictures.
    if (shown) return;
    // The loop starts at index 1, leaving the first id alone. Each count is zeroed after it is
    // given back, so a second release gives back nothing.
    for (size_t i = 1; i < layer.pictureIds.size(); ++i) {
        const int32_t id = layer.pictureIds[i];
        const int32_t c = PlacementCount(layer, id);
        if (id != -1 && c >= 0 && GiveBackReferences(id, c)) layer.placementCounts[id] = 0;
    }
    // The clip's pictures are destroyed outright, not by count.
    for (int32_t id : {clip.firstVariantPicture, clip.secondVariantPicture, clip.fixedPicture})
        if (id != -1) ReleasePicture(id);
    for (int32_t id : clip.distinctPictures) ReleasePicture(id);
}

void LZW::ReleaseLayerPicturesExceptCurrent(LayerLayout& layer, const LayerClipPlayer& clip, int32_t imageIndex,
                                            int32_t shown)
{
    for (size_t i = 1; i < layer.pictureIds.size(); ++i) {
        // Only the picture at imageIndex keeps its references. The comparison is made in 64 bits,
        // so a negative index skips nothing.
        if (static_cast<int64_t>(i) == imageIndex) continue;
        const int32_t id = layer.pictureIds[i];
        const int32_t c = PlacementCount(layer, id);
        if (id != -1 && c >= 0 && GiveBackReferences(id, c)) layer.placementCounts[id] = 0;
    }
    // The layer's references are given back even for a shown layer. Only the two variant pictures
    // depend on shown.
    if (shown) return;
    ReleasePicture(clip.firstVariantPicture);
    ReleasePicture(clip.secondVariantPicture);
}

void LZW::LoadPictureEntry(GGClickableMap& map)
{
    const ArchiveMap* entry = tables.Entry('o', map.hitPictureEntry);
    if (!entry) return;
    if (ReadArchiveEntry(*entry, kReadMediaFile, true) < 0) return;
    // The old hit picture goes as soon as the bytes are read, so a decode failure leaves the map
    // without one.
    map.hitPicture.reset();
    std::unique_ptr<CPicture> picture = DecodeEntryPicture();
    FreeLzssBuffers();
    if (!picture) return;
    // A key picture holds its key bytes in the colour plane.
    map.hitPicture = std::make_unique<KeyPicture>();
    // Only the size and the colour plane carry over; the decoded picture is destroyed on return.
    map.hitPicture->width = picture->width;
    map.hitPicture->height = picture->height;
    map.hitPicture->keys = std::move(picture->colourPlane);
}

void LZW::LoadAnimation(int32_t id, int32_t x, int32_t y)
{
    // A cached animation is only moved. Its frames' pictures are neither loaded again nor given
    // more references.
    if (const auto slot = animationCache.find(id); slot != animationCache.end() && slot->second &&
                                                    slot->second->id != -1) {
        slot->second->x = x;
        slot->second->y = y;
        return;
    }
    const ArchiveMap* entry = tables.Entry('c', id);
    if (!entry || ReadArchiveEntry(*entry, kReadMediaFile, true) < 0) return;
    auto animation = std::make_unique<CAnimation>(id);
    animation->x = x;
    animation->y = y;
    // The frames are parsed before any picture loads, because each LoadPicture reads its own entry
    // into the same scratch.
    animation->ParseFrames(EntryBytes(), static_cast<size_t>(EntrySize()));
    // A picture used by k frames gains k references.
    for (const AnimationFrame& f : animation->frames) LoadPicture(f.pictureId, x, y);
    // The size comes from the first frame's picture. With no frames, or an undecoded first
    // picture, the width and height stay as constructed.
    if (const CPicture* first = animation->frames.empty() ? nullptr : GetPicture(animation->frames[0].pictureId)) {
        animation->height = first->height;
        animation->width = first->width;
    }
    animation->Reset();
    animationCache[id] = std::move(animation);
    FreeLzssBuffers();
}
