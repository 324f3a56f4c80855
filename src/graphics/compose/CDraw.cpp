// The compositor object and its records: the memory surface, sprite
// placements, layers with their clip players and image selection, and the
// teardown. Nothing here needs the archive or the scene, so that the parsers
// of stored records can be built on their own.

#include "graphics/compose/CDraw.h"

#include <algorithm>

#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"

// --- DCDC -------------------------------------------------------------------

void DCDC::CreateDib(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    // Negative sizes are clamped to 0, so an empty picture rejects every fill and every pixel
    // read. Any rows already painted are dropped, and the picture goes back to a single colour of
    // 0.
    dibWidth = std::max(width, 0);
    dibHeight = std::max(height, 0);
    dibBitsPerPixel = bitsPerPixel;
    bits.clear();
    bits.shrink_to_fit();
    wholeColour = 0;
}

void DCDC::FillSolidRect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour)
{
    // Only the 24-bit layout is painted; any other depth leaves the picture as it is.
    if (dibBitsPerPixel != 24) return;
    // The edges are computed in 64 bits so that left + width cannot overflow. For example, left
    // -5, width 20 and dibWidth 10 clip to columns 0 to 10.
    const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(left) + width, dibWidth);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(top) + height, dibHeight);
    if (x0 >= x1 || y0 >= y1) return;
    // A fill that covers the whole picture drops the rows and keeps the colour alone, which also
    // frees the memory of any earlier partial paint.
    if (x0 == 0 && y0 == 0 && x1 == dibWidth && y1 == dibHeight) {
        bits.clear();
        bits.shrink_to_fit();
        // Only the low 24 bits are kept, so PixelAt gives back the colour without its top byte.
        wholeColour = colour & 0xFFFFFFu;
        return;
    }
    const auto paint = [this](int64_t y, int64_t from, int64_t to, uint32_t c) {
        // Rows are stored bottom-up, without padding: row y from the top begins at (dibHeight - 1
        // - y) * dibWidth * 3. With height 4, y 0 is the last stored row. Each pixel's bytes are
        // the colour's bits 16-23, 8-15 and 0-7, in that order.
        uint8_t* row = bits.data() + (dibHeight - 1 - y) * dibWidth * 3;
        for (int64_t x = from; x < to; ++x) {
            row[x * 3] = static_cast<uint8_t>(c >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c);
        }
    };
    // The first partial fill makes the rows out of the single colour before painting the
    // rectangle; later fills paint into the existing rows.
    if (bits.empty()) {
        bits.resize(static_cast<size_t>(dibWidth) * static_cast<size_t>(dibHeight) * 3);
        for (int64_t y = 0; y < dibHeight; ++y) paint(y, 0, dibWidth, wholeColour);
    }
    for (int64_t y = y0; y < y1; ++y) paint(y, x0, x1, colour);
}

uint32_t DCDC::PixelAt(int32_t x, int32_t y) const
{
    // Reads outside the picture, or of a picture that is not 24-bit, answer 0.
    if (dibBitsPerPixel != 24 || x < 0 || y < 0 || x >= dibWidth || y >= dibHeight) return 0;
    // While the picture is one colour, no rows exist, so that colour is the answer for every
    // pixel.
    if (bits.empty()) return wholeColour;
    const uint8_t* p = bits.data() + (static_cast<int64_t>(dibHeight - 1 - y) * dibWidth + x) * 3;
    // The bytes are put back together in the reverse of the order FillSolidRect wrote them, which
    // gives back the same 0x00BBGGRR value.
    return static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]) << 16;
}

// --- SpritePlacement -----------------------------------------------------------

void SpritePlacement::CopyFrom(const SpritePlacement& o)
{
    // The buffer is never copied: an assignment leaves the target's own buffer as it was.
    layer = o.layer;
    pictureId = o.pictureId;
    x = o.x;
    y = o.y;
    picture = o.picture;
    level = o.level;
    shown = o.shown;
    extra = o.extra;
    changeMode = o.changeMode;
}

void SpritePlacement::Store()
{
    // Cleared first, so that storing twice does not append a second record.
    buffer.Clear();
    // Eight fields, each in 4 little-endian bytes, give 32 bytes. The picture pointer is not among
    // them; -1, for example, is stored as four 0xFF bytes.
    for (int32_t v : {layer, pictureId, x, y, level, shown, extra, changeMode}) {
        const uint32_t u = static_cast<uint32_t>(v);
        const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
        buffer.Append(b, 4);
    }
}

void SpritePlacement::ReleaseBuffer()
{
    // Only the pointer is cleared; the picture is not deleted here.
    picture = nullptr;
    buffer.Reset();
}

// --- LayerClip ------------------------------------------------------------------

LayerClip::~LayerClip()
{
    // The program state is reset before the textures and the quad are freed.
    Reset();
    ReleaseTextures();
}

void LayerClip::Reset()
{
    commands.clear();
    distinctPictures.clear();
    index = 0;
    // -1 marks "none" for the elapsed time, the shown picture and the change mark.
    elapsed = shownPicture = changed = -1;
    // The second variant picture is saved before the reset state is set up.
    savedSecondVariantPicture = secondVariantPicture;
    shownOffsetX = shownOffsetY = 0;
    current = AnimationDataFrame{};
}

void LayerClip::ReleaseTextures()
{
    // Each texture is taken out of the quad's list before the map frees it. The quad is destroyed
    // last, because Unlink needs it.
    for (const auto& [id, t] : textures) Unlink(t.get());
    textures.clear();
    quad.reset();
}

void LayerClip::Unlink(const TextureData* texture)
{
    // Without a quad, no list holds the texture.
    if (!quad) return;
    for (TextureData*& slot : quad->textures)
        if (slot == texture) slot = nullptr;
}

TextureData* LayerClip::TextureOf(int32_t picture) const
{
    // find, not operator[], so that asking about a picture with no texture adds no entry.
    const auto it = textures.find(picture);
    return it == textures.end() ? nullptr : it->second.get();
}

// --- LayerRecord -----------------------------------------------------------------

// --- LayerMovie --------------------------------------------------------------------

LayerMovie::LayerMovie(int32_t movieId, std::shared_ptr<MovieGraph> movie) : id(movieId), graph(std::move(movie))
{
    // A null movie is neither counted here nor released in the destructor.
    if (graph) graph->AddUser();
}

LayerMovie::~LayerMovie()
{
    if (graph) graph->Release();
}

LayerRecord::~LayerRecord()
{
    // A slot that shows a movie lets its movie go with the texture.
    ReleaseAnimationImage(*this, 0);
    // Slot 1 is the incoming texture. Movies still held by neither slot are ended next by
    // DropSlotMovies.
    ReleaseAnimationImage(*this, 1);
    DropSlotMovies();
    // The quads go before the records they show, whatever order the members
    // are declared in: a quad reads every record it holds as it goes.
    quad.reset();
    secondQuad.reset();
}

void LayerRecord::Reset()
{
    id = -1;
    // The single -1 entry makes GetCurrentImageId answer -1 outside clip mode, because it needs at
    // least two entries.
    pictureIds.assign(1, -1);
    keyPoints.clear();
    levels.clear();
    fourthValues.clear();
    imageIndex = previousImageIndex = -1;
    key = previousKey = -1;
    transitionType = -1;
    imageChanged = keyChanged = 0;
    shown = 0;
    clipIndexes.clear();
    clips.clear();
    clipMode = 0;
    previousClipMode = 0;
    clip.Reset();
    layoutExclusion = 0;
    motion = LayerMotion{};
    record.Reset();
    wobbleMode = -1;
    wobbleAmount = wobbleInterval = wobblePhase = wobbleElapsed = 0;
    // The textures are released while the quads still exist, since each release clears the texture
    // out of both quads' lists.
    ReleaseAnimationImage(*this, 0);
    ReleaseAnimationImage(*this, 1);
    DropSlotMovies();
    quad.reset();
    secondQuad.reset();
    texture = incoming = nullptr;
    clipPictures.clear();
    pendingAction = -1;
    dragX = dragY = 9999;
    dragMinX = dragMinY = dragMaxX = dragMaxY = 0;
    colourMode = 0;
    // -1 in both movie slots means that no movie id is selected.
    movieSlots[0] = movieSlots[1] = -1;
    movieState = 0;
}

int LayerRecord::ResetDefaults()
{
    motion.scale = 1.f;
    // The scale delta becomes 0 here, not the struct's default of 1.
    motion.scaleDelta = 0.f;
    motion.scaleStart = 1.f;
    imageIndex = previousImageIndex = -1;
    key = previousKey = -1;
    wobbleMode = -1;
    wobbleAmount = wobbleInterval = wobblePhase = wobbleElapsed = 0;
    imageChanged = keyChanged = 0;
    clipMode = 0;
    dragX = dragY = 9999;
    dragMinX = dragMinY = dragMaxX = dragMaxY = 0;
    return 0;
}

const AnimationData* LayerRecord::CurrentClip() const
{
    // Both a negative index and one past the clip list give null.
    if (imageIndex < 0 || static_cast<size_t>(imageIndex) >= clips.size()) return nullptr;
    return clips[static_cast<size_t>(imageIndex)];
}

int32_t LayerRecord::GetCurrentImageId(int32_t variant) const
{
    if (!clipMode) {
        // A list with fewer than two entries selects nothing, even at index 0.
        if (imageIndex < 0 || static_cast<size_t>(imageIndex) >= pictureIds.size() || pictureIds.size() < 2)
            return -1;
        return pictureIds[static_cast<size_t>(imageIndex)];
    }
    const AnimationData* c = CurrentClip();
    if (!c) return -1;
    if (c->fixedPicture != -1) return c->fixedPicture;
    // Variant -1 or 0 prefers the first variant picture and variant 1 the second. Otherwise either
    // one that is set is used. For example, variant 1 with a second variant of -1 and a first of 7
    // gives 7.
    if ((variant == -1 || variant == 0) && c->firstVariantPicture != -1) return c->firstVariantPicture;
    if (variant == 1 && c->secondVariantPicture != -1) return c->secondVariantPicture;
    return c->firstVariantPicture != -1 ? c->firstVariantPicture : c->secondVariantPicture;
}

int32_t LayerRecord::GetMovieId(int32_t slot) const
{
    // Any slot other than 0 reads slot 1. The slot holds an index into movieIds, not a movie id.
    const int32_t m = movieSlots[slot == 0 ? 0 : 1];
    if (m < 0 || static_cast<size_t>(m) >= movieIds.size()) return -1;
    return movieIds[static_cast<size_t>(m)];
}

LayerMovie* LayerRecord::MovieShowing(const TextureData* t) const
{
    if (!t) return nullptr;
    for (const auto& m : slotMovies)
        if (m->renderer.Record() == t) return m.get();
    return nullptr;
}

namespace {

// The texture out of both quads' lists, so that neither draws it once it
// is gone.
void UnlinkFromQuads(LayerRecord& layer, const TextureData* t)
{
    // Quads that do not exist are skipped. Matching entries are set to null, so the lists keep
    // their length.
    for (ModelObj* q : {layer.quad.get(), layer.secondQuad.get()})
        if (q)
            for (TextureData*& entry : q->textures)
                if (entry == t) entry = nullptr;
}

// Either quad holds the texture in its list.
bool QuadsShow(const LayerRecord& layer, const TextureData* t)
{
    for (const ModelObj* q : {layer.quad.get(), layer.secondQuad.get()})
        if (q && std::find(q->textures.begin(), q->textures.end(), t) != q->textures.end()) return true;
    return false;
}

} // namespace

int32_t LayerRecord::DropMovieShowing(TextureData*& t)
{
    // A null texture matches no movie, so the answer is -1.
    const auto it = std::find_if(slotMovies.begin(), slotMovies.end(),
                                 [&](const auto& m) { return t && m->renderer.Record() == t; });
    if (it == slotMovies.end()) return -1;
    const int32_t id = (*it)->id;
    // The texture is taken out of the quads before the erase destroys the movie, together with the
    // renderer whose record this texture is.
    UnlinkFromQuads(*this, t);
    // Cleared through the reference, so the caller's slot (texture or incoming) no longer points
    // into the freed renderer.
    t = nullptr;
    slotMovies.erase(it);
    if (slotMovies.empty()) movieState = 0;
    return id;
}

void LayerRecord::DropSlotMovies()
{
    for (const auto& m : slotMovies) {
        const TextureData* t = m->renderer.Record();
        UnlinkFromQuads(*this, t);
        // texture and incoming may point at a renderer's record, which the clear below frees.
        if (texture == t) texture = nullptr;
        if (incoming == t) incoming = nullptr;
    }
    slotMovies.clear();
    movieState = 0;
}

std::pair<int32_t, int32_t> LayerRecord::SelectKeyPoint(int32_t k)
{
    // Selecting the first key (from -1), or the key already selected, does not count as a change.
    // Going from key 2 to key 5 sets keyChanged to 1 and previousKey to 2.
    if (key != k && key != -1) {
        keyChanged = 1;
        previousKey = key;
    } else {
        keyChanged = 0;
        previousKey = -1;
    }
    key = k;
    // KeyPoint creates a missing key as (0, 0) in keyPoints.
    return KeyPoint(k);
}

void ReleaseAnimationImage(LayerRecord& layer, int32_t slot)
{
    // Slot 0 means the layer's texture; any other value means the incoming texture.
    TextureData*& t = slot == 0 ? layer.texture : layer.incoming;
    if (!t) return;
    // A movie's texture belongs to its renderer: it goes with the movie.
    if (layer.DropMovieShowing(t) != -1) return;
    UnlinkFromQuads(layer, t);
    t->Release();
    delete t;
    t = nullptr;
}

TextureData* ClipPictureTexture(LayerRecord& layer, int32_t picture)
{
    // A record no quad of the layer shows any more goes: the device texture
    // it keeps is the clip's to let go.
    std::erase_if(layer.clipPictures,
                  [&](const auto& entry) { return entry.first != picture && !QuadsShow(layer, entry.second.get()); });
    // Picture -1 has no texture, so nothing is made for it.
    const TextureData* source = picture != -1 ? layer.clip.TextureOf(picture) : nullptr;
    if (!source || !source->texture) return nullptr;
    // operator[] adds the entry on first use; the record is then made on the line after.
    std::unique_ptr<TextureData>& own = layer.clipPictures[picture];
    if (!own) own = std::make_unique<TextureData>();
    // A texture the clip made anew has the picture's own alpha: a map saved
    // from the one before is not its.
    if (own->texture != source->texture) {
        // The saved alpha map and level belong to the previous device texture, so they are cleared
        // when that texture changes.
        own->alphaMap.clear();
        own->lastAlphaLevel = 0;
    }
    // Refreshed where it is, so that every quad slot showing it follows.
    own->texture = source->texture;
    own->desc = source->desc;
    own->imageInfo = source->imageInfo;
    own->width = source->width;
    own->height = source->height;
    own->flag = source->flag;
    // The record only borrows the clip's device texture.
    own->kind = TextureData::kBorrowed;
    return own.get();
}

TextureData* ClipKeyTexture(LayerRecord& layer) { return ClipPictureTexture(layer, layer.clip.clipKey); }

TextureData* TakeShownTexture(LayerRecord& layer)
{
    // The quad's first texture counts when the layer has a quad; otherwise the layer's own texture
    // does.
    TextureData* shown = layer.quad ? layer.quad->TextureAt(0) : layer.texture;
    const auto own = std::find_if(layer.clipPictures.begin(), layer.clipPictures.end(),
                                  [&](const auto& entry) { return shown && entry.second.get() == shown; });
    // A texture that is not one of the layer's clip records is returned without any other change.
    if (own == layer.clipPictures.end()) return shown;
    ReleaseAnimationImage(layer, 0);
    // release() gives up ownership without deleting, so the record survives the erase of its map
    // entry.
    own->second.release();
    layer.clipPictures.erase(own);
    return shown;
}

int32_t GetAnimationFrameImage(LayerRecord& layer, int32_t n)
{
    const int64_t pictures = static_cast<int64_t>(layer.pictureIds.size());
    const int64_t clipCount = static_cast<int64_t>(layer.clips.size());
    const int64_t movies = static_cast<int64_t>(layer.movieIds.size());
    // n of 0 or below counts as 1, so index 0 of the combined list is reached only with n = 1.
    // With 3 pictures, 2 clips and 1 movie: 4 selects clip 1, 5 selects movie 0, and 6 gives -1.
    int64_t want = n <= 0 ? 1 : n;
    // Beyond the movies there is nothing to select.
    if (want >= pictures + clipCount + movies) return -1;
    int64_t current = layer.imageIndex;
    // In clip mode the current index is moved past the pictures, so that it can be compared with
    // the combined index.
    if (layer.clipMode == 1) current += pictures;
    layer.previousClipMode = layer.clipMode;
    // A change is recorded only when something was selected before.
    if (current != want && layer.imageIndex != -1) {
        layer.imageChanged = 1;
        layer.previousImageIndex = layer.imageIndex;
    } else {
        layer.imageChanged = 0;
        layer.previousImageIndex = -1;
    }
    if (want < pictures) {
        layer.imageIndex = static_cast<int32_t>(want);
        layer.clipMode = 0;
        return layer.pictureIds[static_cast<size_t>(want)];
    }
    if (want < pictures + clipCount) {
        layer.clipMode = 1;
        layer.imageIndex = static_cast<int32_t>(want - pictures);
        const AnimationData* c = layer.clips[static_cast<size_t>(layer.imageIndex)];
        // A clip shows its fixed picture when it has one, else its first variant.
        return c->fixedPicture != -1 ? c->fixedPicture : c->firstVariantPicture;
    }
    const int64_t m = want - pictures - clipCount;
    // For a movie the previous index is the combined index, clip offset included.
    layer.previousImageIndex = static_cast<int32_t>(current);
    // The earlier movie index moves to slot 1 before slot 0 takes the new one.
    layer.movieSlots[1] = layer.movieSlots[0];
    layer.movieSlots[0] = static_cast<int32_t>(m);
    layer.imageIndex = 0;
    layer.clipMode = 0;
    return layer.movieIds[static_cast<size_t>(m)];
}

CDraw::~CDraw()
{
    // The layers go first, taking their quads and the textures those quads show with them.
    layers.clear();
    animationData.clear();
    targets.maskPicture.reset();
    stashedA.clear();
    stashedB.clear();
    // The overlay shows the targets: it goes first.
    targets.overlay.reset();
    targets.source.reset();
    targets.dest.reset();
    targets.mask.reset();
    targets.picture.reset();
    targets.pictureTexture.reset();
}
