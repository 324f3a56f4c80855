#pragma once
// The 2D compositor: numbered layers that show one of their pictures, clips
// or movies at one of their key points, sprites ordered by drawing level,
// screen effects, transitions with captured sources and rule masks. It draws
// nothing itself: each layer owns up to two quads with their textures, filed
// in scene set 3 at the layer's level, and every frame the compositor places
// them.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "archive/AnimationData.h"
#include "archive/CPicture.h"
#include "archive/MovieGraph.h"
#include "archive/TableRecords.h"
#include "common/CData.h"
#include "common/GrowBuffer.h"
#include "graphics/render/CTextureRenderer.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RandomGenerator.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "records/ArchiveAnimation.h"

class D3DScene;
class GGClickableMap;
struct BottonGG;
class LZW;
namespace plat {
class Window;
}

// A memory picture of 24-bit rows, bottom-up, not padded: the compositor's
// surface that the fill commands paint. While it is all one colour (as it is
// made, and after a fill of all of it) it holds that colour alone, and its
// rows only once a fill paints a part.
class DCDC {
public:
    virtual ~DCDC() = default;
    void CreateDib(int32_t width, int32_t height, int32_t bitsPerPixel);
    // Paints the rectangle, clipped to the picture, in a colour of GDI order
    // (0x00BBGGRR).
    void FillSolidRect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t colour);
    // The colour (0x00BBGGRR) at (x, y), y from the top; 0 outside.
    uint32_t PixelAt(int32_t x, int32_t y) const;

    int32_t dibWidth = 0, dibHeight = 0, dibBitsPerPixel = 0;

private:
    std::vector<uint8_t> bits;  // empty while the picture is one colour
    uint32_t wholeColour = 0;
};

// Where a layer is drawn: one of the compositor's sprites. The level field
// always equals the key under which the placement is filed.
struct SpritePlacement {
    SpritePlacement() = default;
    SpritePlacement(int32_t layer, int32_t pictureId, int32_t x, int32_t y, int32_t level, int32_t shown,
                    int32_t extra, int32_t changeMode)
        : layer(layer), pictureId(pictureId), x(x), y(y), level(level), shown(shown), extra(extra),
          changeMode(changeMode)
    {
    }
    // A copy takes the nine fields; its buffer starts empty.
    SpritePlacement(const SpritePlacement& other) { CopyFrom(other); }
    SpritePlacement& operator=(const SpritePlacement& other)
    {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const SpritePlacement& other);
    // The stored form in the buffer: fields 0 to 3 and 5 to 8, 32 bytes.
    void Store();
    void ReleaseBuffer();

    int32_t layer = -1;  // -1 none; -1234 an empty slot
    int32_t pictureId = -1;
    int32_t x = 0, y = 0;
    CPicture* picture = nullptr;  // never stored
    int32_t level = -1;
    int32_t shown = 0;
    int32_t extra = -1;
    int32_t changeMode = -1;
    GrowBuffer buffer{64};
};

inline constexpr int32_t kNoLayer = -1;
inline constexpr int32_t kEmptySlot = -1234;

// A placement carried by a save image for the load path.
struct StashedSprite {
    CPicture* picture = nullptr;
    int32_t words[3] = {};
    int32_t pictureId = 0;
    SpritePlacement placement;
    plat::Rect rect;
    int32_t further[3] = {};
};

// The playback state of a layer's clip: the program's interpreter state with
// the clip quad that shows the current command's picture and one texture a
// picture of the clip. The clip owns its quad and its textures, and only its
// own quad shows them: a layer's quads show the layer's records of the clip's
// pictures (LayerRecord::clipPictures), so that the clip may free its records
// at any time.
struct LayerClip : LayerClipPlayer {
    LayerClip() = default;
    ~LayerClip();
    LayerClip(const LayerClip&) = delete;
    LayerClip& operator=(const LayerClip&) = delete;

    // The program and the state back to the start; the textures and the
    // quad stay.
    void Reset();
    // Every texture freed and the quad destroyed (the caller takes it out of
    // the scene first).
    void ReleaseTextures();
    // The texture out of the quad's list, so that the quad never shows it
    // once it is freed.
    void Unlink(const TextureData* texture);
    TextureData* TextureOf(int32_t picture) const;

    int32_t savedSecondVariantPicture = -1;
    // Marks a new clip after a clip sets to 0, 0, -1: the key-frame flag,
    // a spare mark and the set key.
    int32_t keyFrame = 0, spareMark = 0, clipKey = -1;
    std::unique_ptr<ModelObj> quad;
    // The clip's records, by picture: the clip's alone, shown by its quad
    // alone.
    std::map<int32_t, std::unique_ptr<TextureData>> textures;
};

// A running motion of a layer between two key points, with its zoom.
struct LayerMotion {
    int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
    float deltaX = 0.f, currentX = 0.f, deltaY = 0.f, currentY = 0.f, rate = 0.f;
    int32_t duration = 0, startImage = -1, moving = 0, kind = -1, elapsed = 0;
    float scale = 1.f, scaleDelta = 1.f, scaleStart = 1.f;
};

// A movie shown in one of a layer's slots: a renderer whose record is the
// slot's texture, on the movie it takes its frames from. It counts as one
// user of the movie for as long as it lives.
struct LayerMovie {
    LayerMovie(int32_t movieId, std::shared_ptr<MovieGraph> movie);
    ~LayerMovie();
    LayerMovie(const LayerMovie&) = delete;
    LayerMovie& operator=(const LayerMovie&) = delete;

    int32_t id;
    std::shared_ptr<MovieGraph> graph;
    CTextureRenderer renderer;
};

// One layer of the compositor: the archive's layout (pictures, clips,
// movies, key points) and its state on screen. The layer owns its two quads
// and every record they show but a slot movie's; its textures are freed by
// ReleaseAnimationImage.
struct LayerRecord : LayerLayout {
    LayerRecord() { Reset(); }
    ~LayerRecord();
    LayerRecord(const LayerRecord&) = delete;
    LayerRecord& operator=(const LayerRecord&) = delete;

    // Every field to its start, the layout's lists but the pictures kept;
    // the quads deleted and the textures released (unless a movie holds
    // them).
    void Reset();
    // The lighter reset of a cleared layer; the id, the lists, the
    // transition type and the quads stay. Returns 0.
    int ResetDefaults();
    // The picture the layer shows: without clip mode the picture-id entry at
    // the image index; with it the clip's fixed picture, else its variant.
    int32_t GetCurrentImageId(int32_t variant) const;
    int32_t GetMovieId(int32_t slot) const;
    // The movie whose frames the texture shows; null for any other texture.
    LayerMovie* MovieShowing(const TextureData* texture) const;
    // Ends the movie whose frames the texture shows: the texture leaves both
    // quads and is cleared, and the movie loses this user. The movie's id,
    // or -1 (nothing done) when the texture is not a movie's. Without
    // movies left the movie state becomes 0.
    int32_t DropMovieShowing(TextureData*& texture);
    // Selects key k; its point (created as (0, 0) when missing).
    std::pair<int32_t, int32_t> SelectKeyPoint(int32_t k);
    // The point and level of a key; a missing key is entered as (0, 0) and
    // level 0.
    std::pair<int32_t, int32_t>& KeyPoint(int32_t k) { return keyPoints[k]; }
    // The key the previous picture stood at: a change on the same key keeps
    // it where it was.
    int32_t KeyBeforeChange() const { return previousKey != -1 ? previousKey : key; }
    int32_t& LevelOf(int32_t k) { return levels[k]; }
    // The clip of the current image index in clip mode; null outside the
    // list.
    const AnimationData* CurrentClip() const;
    bool HasPlacementCounts() const { return pictureIds.size() > 1; }

    // The layer's stored record in its own buffer, and back.
    void Store();
    void Restore();

    int32_t imageIndex = -1, previousImageIndex = -1;
    int32_t key = -1, previousKey = -1;
    int32_t transitionType = -1;
    int32_t imageChanged = 0, keyChanged = 0;
    int32_t shown = 0;
    int32_t clipMode = 0;
    LayerClip clip;
    int32_t previousClipMode = 0;
    LayerMotion motion;
    GrowBuffer record{64};
    std::vector<const AnimationData*> clips;
    int32_t wobbleMode = -1, wobbleAmount = 0, wobbleInterval = 0, wobblePhase = 0, wobbleElapsed = 0;
    // The clip's pictures as the layer's quads show them (its set key, a
    // button's pictures), by picture: records of the layer's own on the
    // clip's device textures, so that the clip may let its records go while
    // a quad of the layer still shows the picture. Made by ClipPictureTexture,
    // which lets go of those no quad of the layer shows any more. Declared
    // before the quads, which the destructor also drops first: a quad reads
    // every record it holds as it goes.
    std::map<int32_t, std::unique_ptr<TextureData>> clipPictures;
    // The quads show the layer's texture and incoming texture (the layer's,
    // freed by ReleaseAnimationImage), its records of its clip's pictures,
    // or a slot movie's record (the movie's renderer's); never a record of
    // the clip's.
    std::unique_ptr<ModelObj> quad;
    TextureData* texture = nullptr;
    std::unique_ptr<ModelObj> secondQuad;
    TextureData* incoming = nullptr;
    int32_t pendingAction = -1;
    int32_t dragX = 9999, dragY = 9999;
    int32_t dragMinX = 0, dragMinY = 0, dragMaxX = 0, dragMaxY = 0;
    int32_t colourMode = 0;
    int32_t movieSlots[2] = {-1, -1};
    int32_t movieState = 0;
    // The movies shown in the slots; their renderers' records are the slot
    // textures.
    std::vector<std::unique_ptr<LayerMovie>> slotMovies;

private:
    // Every slot movie ended, once the quads no longer show them.
    void DropSlotMovies();
};

// What the compositor needs of the program to play a layer's movie.
class MovieHost {
public:
    virtual ~MovieHost() = default;
    // A player on the movie's bytes, paused at its start; null when the
    // bytes hold nothing that can be played, or no player can start (the
    // failure says which).
    virtual std::unique_ptr<plat::media::Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                          int32_t movieId, bool loop,
                                                          plat::media::OpenFailure& failure) = 0;
    // The library that plays movies could not start a player; the game goes
    // on without the movie.
    virtual void ReportMovieFailure() = 0;
};

// A layer whose change waits for a transition to finish it.
struct PendingItem {
    LayerRecord* layer = nullptr;
    int32_t changeMode = -1;
};

// The game's screen and, in full screen, the display mode with the game's
// picture scaled into it (the screen-mode code sets them).
struct ScreenGeometry {
    int32_t width = 0, height = 0;
    // The display mode of full screen.
    int32_t displayWidth = 1024, displayHeight = 768;
    // The game's picture on the display: its size, position and its scale
    // against the game's screen.
    int32_t viewWidth = 1024, viewHeight = 768;
    int32_t viewLeft = 0, viewTop = 0;
    double scaleX = 1.0, scaleY = 1.0;
    // A copy of the executive's full-screen flag.
    int32_t fullscreen = 0;
    // A switch of screen mode asked for during a transition waits for its
    // end.
    int32_t toggleDeferred = 0;
};

// The clock of the running transition or screen effect.
struct EffectClock {
    int32_t elapsed = 0;
    int32_t step = 0;
    float duration = 0.f;
    float remaining = 0.f;
    int32_t interval = 0;
    uint32_t now = 0, last = 0;
};

// The transition in progress and the changes waiting for it.
struct TransitionState {
    int32_t running = 0;
    // Armed: a change that wants a captured source waits.
    int32_t armed = 0;
    // The layer whose transition type the next transition takes.
    int32_t activeScene = -1;
    // What the next rebuild of a layer does (-1 to 3, or 9999 none).
    int32_t nextRebuildAction = -1;
    // The old screen is captured in the source target.
    int32_t captured = 0;
    // The new screen of a flip, spin, slide or mosaic is drawn and its
    // layers are marked hidden until the transition ends.
    bool newScreenRendered = false;
    std::vector<PendingItem> pending;
};

// A flash, shake, colour flash or zoom pulse of the whole screen.
struct ScreenEffect {
    int32_t type = 0;
    int32_t running = 0;
    // The present rectangle before a shake or zoom moved it.
    plat::Rect savedViewport;
    uint32_t flashColour = 0;
    double zoomFactor = 1.0;
};

// The targets and quads of captured transitions: the old and new screens,
// the overlay that mixes them, the rule mask and the flash picture.
struct TransitionTargets {
    std::unique_ptr<ModelObj> overlay;
    std::unique_ptr<RenderTargetScene> source;
    std::unique_ptr<RenderTargetScene> dest;
    std::unique_ptr<RenderTargetScene> mask;
    std::unique_ptr<CPicture> maskPicture;
    int32_t pictureShown = 0;
    std::unique_ptr<RHWObj> picture;
    std::unique_ptr<TextureData> pictureTexture;
};

// The layers moving in the background and the layer the pointer drags.
struct MovingObjects {
    int32_t active = 0;
    // The script waits until the motions are over.
    int32_t blocking = 0;
    std::vector<int32_t> layers;
    int32_t dragLayer = -1;
};

// The switches of the levels and of the pictures drawn on them.
struct LevelSwitches {
    // The archive's hidden levels, hidden while hidingOn is set.
    std::vector<int32_t> hidden;
    int32_t hidingOn = 0;
    // Kept for the base-layer transition with a value; nothing reads it yet.
    int32_t threshold = -1;
    // Set and cleared by two commands; its role is not known and nothing
    // reads it.
    int32_t spareFlag = 0;
    int32_t exclusionSwitch = 0;
    int32_t alternativeSwitch = 0;
    // The picture of the tone curve in force; -1 none.
    int32_t toneTableId = -1;
};

// Releases the layer's texture (slot 0) or incoming texture (any other
// slot): cleared out of both quads' texture lists, released and deleted.
void ReleaseAnimationImage(LayerRecord& layer, int32_t slot);
// The layer's record of its clip's picture, brought up to the clip's
// texture, for a quad of the layer to show; null when the clip has no
// texture for the picture. The layer's records of other pictures that no
// quad of the layer shows any more are let go.
TextureData* ClipPictureTexture(LayerRecord& layer, int32_t picture);
// The layer's record of its clip's set-key picture; null when the clip has
// no set key or no texture for it.
TextureData* ClipKeyTexture(LayerRecord& layer);
// The texture the layer's quad shows first, which a same-size change fades
// from, taken as the layer's texture. Where that is one of the layer's
// records of its clip's pictures, the record passes to the layer's texture
// and the one it had is released.
TextureData* TakeShownTexture(LayerRecord& layer);
// Selects image n over the layer's pictures, clips and movies; the picture
// id it shows (for a movie, the movie id). An index beyond the movies
// selects nothing and gives -1.
int32_t GetAnimationFrameImage(LayerRecord& layer, int32_t n);
// The hit strips of n items sharing a total height: each step (total / n)
// high, the item picture's width wide and its height tall at the strip's
// bottom. Nothing for a total or a count of 0. Returns 0.
int AddStripsToRegion(int32_t unused, int32_t totalHeight, int32_t count, int32_t unused2, const CPicture& item,
                      int32_t unused3, std::vector<plat::Rect>& rects);
// A screen-placed quad on the texture with n instances, the first current,
// fitted at the depth, with the scene's default states and vertex-alpha
// effect; null without a scene.
std::unique_ptr<ModelObj> NewScreenQuad(D3DScene* scene, TextureData* texture, int32_t instances, float depth);

class CDraw : public DCDC, public CData {
public:
    CDraw() = default;
    ~CDraw() override;
    CDraw(const CDraw&) = delete;
    CDraw& operator=(const CDraw&) = delete;

    // --- Set-up --------------------------------------------------------
    // The clip tables and the layers of the archive's layouts, with the
    // base layer last.
    void Init(LZW& archive);
    void CreateBackBuffer(int32_t width, int32_t height, int32_t unused, int32_t levels);
    void ClearToBackground();
    // The source and destination targets of transitions (width x height,
    // opaque white) and the overlay quad over them, made anew for the device
    // (the window graphics' part that belongs to the compositor); and their
    // release.
    void RecreateTransitionTargets(int32_t width, int32_t height);
    void ReleaseTransitionTargets();
    // The target with its texture made for the transition; one not to be
    // drawn into first is made white. Null stays null.
    RenderTargetScene* TransitionTargetFor(RenderTargetScene* target, bool rendered);
    // Lets go of the two screens' textures while no transition is armed,
    // captured or running.
    void ReleaseIdleTransitionTargets();
    // Either screen's target holds its texture.
    bool TransitionTargetsHeld() const;

    // --- Layers --------------------------------------------------------
    LayerRecord* Layer(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < layers.size() ? layers[static_cast<size_t>(index)].get()
                                                                         : nullptr;
    }
    LayerRecord& BaseLayer() const { return *layers.back(); }
    int32_t BaseLayerIndex() const { return static_cast<int32_t>(layers.size()) - 1; }
    void SelectRebuildAction(const LayerRecord& layer);
    void ClearSelectionIfLayer(LayerRecord& layer);
    // The picture into the texture; the colour filter is left to the caller.
    void UploadPictureToTexture(TextureData& texture, const CPicture& picture);
    // A new texture of the picture; the caller owns it.
    TextureData* NewTextureOf(const CPicture& picture);
    LayerRecord* GetActiveScene() const;
    // Takes a quad out of the scene and destroys it; nothing for none.
    void DropQuad(std::unique_ptr<ModelObj>& quad);
    // Takes the clip's quad out of the scene and frees it with the clip's
    // textures.
    void DropClipObjects(LayerClip& clip);
    // Takes the layer's quads out of the scene and frees them with its
    // textures (slot 0 through the movie code when a movie holds it and the
    // archive is given).
    void DropLayerObjects(LayerRecord& layer, LZW* archive);

    // --- Layer quads the executive's motions drive --------------------------
    // The layer's quad fitted to its texture at the level's depth.
    void FitLayerQuad(LayerRecord& layer, int32_t level);
    // The layer's quad filed in the scene at the level.
    void FileLayerQuad(LayerRecord& layer, int32_t level);
    // The alpha of the first instance of the layer's quad (0 without one),
    // and its setting.
    float LayerAlpha(const LayerRecord& layer) const;
    void SetLayerAlpha(LayerRecord& layer, float alpha);
    void ScaleLayerQuad(LayerRecord& layer, float scale);
    // The layer's texture becomes a new one of the picture, colour-filtered,
    // shown by its quad. The old texture is the caller's to release first.
    void ShowPictureOnLayer(LayerRecord& layer, const CPicture& picture);

    // --- The scene as a whole --------------------------------------------
    // Every layer's quads and textures released and every sprite removed;
    // the scene's sets emptied but for the overlay.
    void ResetLayersForTitle();
    // The scene's layer sets emptied (the overlay with them).
    void ClearSceneLayers();
    // The transition overlay taken out of the scene, and filed again.
    void UnfileOverlay();
    void FileOverlay();
    // The overlay drawn transparent until a transition shows it.
    void HideOverlay();
    // The colour the scene is cleared with and the surface's background.
    void SetBackgroundColour(uint32_t colour);
    // The tone curve of the picture (its colour plane) used by the scene.
    void SetToneCurve(const CPicture& picture);
    // The current screen drawn into the source target and read back as rows
    // of 4-byte pixels; nothing (empty) without a scene or target.
    void CaptureScreenPixels(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height);

    // --- Quads of the choice popups, in front of every layer -------------
    // A new opaque screen quad of the texture at the popups' depth; null
    // without a scene. The caller owns it.
    std::unique_ptr<ModelObj> NewPopupQuad(TextureData* texture) const;
    // Files the quad on the popups' level, and takes it out of the scene.
    void FilePopupQuad(ModelObj* quad);
    void UnfileQuad(ModelObj* quad);
    // The popup quad's top-left corner at (x, y).
    void PlacePopupQuad(ModelObj& quad, int32_t x, int32_t y);

    // --- Sprites -------------------------------------------------------
    SpritePlacement& PlaceSprite(SpritePlacement& out, LZW* archive, int32_t pictureId, int32_t x, int32_t y,
                                 int32_t level, int32_t layer, int32_t shown, int32_t changeMode, int32_t extra);
    SpritePlacement& PlaceSpriteByRef(SpritePlacement& out, LZW* archive, int32_t pictureId, int32_t x, int32_t y,
                                      int32_t level, int32_t layer, int32_t shown, int32_t changeMode,
                                      int32_t extra);
    SpritePlacement FindSpriteByLayer(int32_t layer) const;
    int32_t RemoveSprite(const SpritePlacement& key);
    void RemoveSpriteOnAnyLevel(int32_t pictureId, int32_t layer);
    int IsPictureUnused(int32_t pictureId) const;
    int IsAnimationUnused(int32_t animationId) const;
    int StepSpriteOffsets(LZW& archive, std::deque<plat::Rect>& dirtyRects, int32_t frameDelta, plat::Window* window);
    void SetMarkedLayersVisible(int32_t visible);
    void FinishSkipPass(LZW& archive);
    void CreateSpriteQuad(LayerRecord& layer, const SpritePlacement& placement, int32_t keyFlag, int32_t slot);
    void CreateSpriteQuadFromTexture(LayerRecord& layer, TextureData* texture, int32_t slot);
    // The layers moving in the background: each added while it moves and
    // removed when it arrives; the last one to arrive ends the motions.
    void AddTrackedId(int32_t layer);
    int RemoveTrackedId(int32_t layer);
    bool MovingObjectsActive() const { return movingObjects.active != 0; }
    void StartMovingObjects() { movingObjects.active = 1; }
    // Blocking: the script waits until the motions are over.
    bool MovingObjectsBlocking() const { return movingObjects.blocking != 0; }
    void WaitForMovingObjects()
    {
        if (movingObjects.active) movingObjects.blocking = 1;
    }
    bool IsLayerMoving(int32_t layer) const;
    const std::vector<int32_t>& MovingLayers() const { return movingObjects.layers; }
    void StopMovingObjects();
    // The layer the pointer drags (-1 none).
    int32_t DragLayer() const { return movingObjects.dragLayer; }
    void SetDragLayer(int32_t layer) { movingObjects.dragLayer = layer; }
    int IsLevelHidden(int32_t level) const;
    // The hidden levels of the archive's list, and whether they are hidden.
    void LoadHiddenLevels(LZW& archive);
    void SetLevelsHidden(bool hidden) { levelSwitches.hidingOn = hidden ? 1 : 0; }
    // Kept for the base-layer transition with a value; nothing reads it yet.
    void SetLevelThreshold(int32_t level) { levelSwitches.threshold = level; }
    // Set and cleared by two commands; its role is not known and nothing
    // reads it.
    void SetSpareFlag(bool on) { levelSwitches.spareFlag = on ? 1 : 0; }
    // The tone table in force becomes id; true when that is a new table to
    // load (not -1 and not the one in force).
    bool SelectToneTable(int32_t id);
    int32_t LayerCount() const { return layerCount; }
    int32_t LevelCount() const { return levelCount; }
    // The compositor's random numbers (0 to n), shared with the script's
    // random command so that one sequence serves both.
    uint32_t NextRandom(uint32_t n) { return random.Next(n); }
    RandomGenerator& Random() { return random; }
    // The scene the compositor files its quads in; level 0 sits at half its
    // camera distance. Null detaches it.
    void AttachScene(D3DScene* newScene);
    D3DScene* Scene() const { return scene; }
    // While this is 1 the layers their layouts mark for exclusion are left
    // out.
    int32_t ExclusionSwitch() const { return levelSwitches.exclusionSwitch; }
    void SetExclusionSwitch(int32_t on) { levelSwitches.exclusionSwitch = on; }
    // While this is 1 the layers show their alternative pictures.
    int32_t AlternativeSwitch() const { return levelSwitches.alternativeSwitch; }
    void SetAlternativeSwitch(int32_t on) { levelSwitches.alternativeSwitch = on; }
    int32_t ToneTableId() const { return levelSwitches.toneTableId; }
    // The screen reduced for a save's picture (CaptureScreenToBuffer).
    const GrowBuffer& Thumbnail() const { return thumbnail; }
    // The first placement, in level order, for which the predicate holds;
    // null for none.
    template <typename Pred> const SpritePlacement* FindSpriteIf(Pred&& pred) const
    {
        for (const auto& [level, p] : sprites)
            if (pred(p)) return &p;
        return nullptr;
    }
    // A placement filed again as it was (a stashed sprite).
    void InsertSprite(const SpritePlacement& placement) { sprites.emplace(placement.level, placement); }
    // Calls f(id) for the frame animations on the levels that are not
    // hidden, level by level.
    template <typename F> void ForEachShownLevelAnimation(F&& f) const
    {
        for (int32_t level = 0; level < levelCount; ++level) {
            if (IsLevelHidden(level)) continue;
            auto [it, end] = levelAnimations.equal_range(level);
            for (; it != end; ++it) f(it->second);
        }
    }
    // Takes the animation off every level; false when no level held it.
    bool RemoveLevelAnimation(int32_t id);
    // Calls f(placement) for every placement of the walked levels, in order;
    // f may not erase.
    template <typename F> void ForEachPlacement(F&& f)
    {
        for (int32_t level = 0; level < levelCount; ++level) {
            auto [it, end] = sprites.equal_range(level);
            for (; it != end; ++it) f(it->second);
        }
    }

    // --- Stored record -------------------------------------------------
    void Store() override;
    void Restore() override;
    void RebuildSpritesAfterLoad(LZW& archive, int32_t useIdList);
    // The quads of the restored placements built from the archive, after a
    // load has cleared the scene: each layer's picture (or its clip's
    // textures, or its movie) at its current key and its placement's level.
    struct LoadRebuild {
        bool clipsRunning = false;
        bool colourEffect = false;
    };
    LoadRebuild RebuildLayersAfterLoad(LZW& archive);
    // Before a load: every layer emptied with its quads, textures and clip,
    // every placement, pending change and moving object dropped.
    void ClearForLoad(LZW& archive);

    // --- Screen effects, colour filters, thumbnail, mask ---------------
    void StartFlash();
    void StartShake();
    // 0 (nothing started) for a count below 1.
    int StartColorFlash(int32_t count, int32_t totalMs, uint32_t colour);
    int StartZoomPulse(int32_t count, int32_t totalMs, int32_t permille);
    int TickScreenEffect(int32_t unused);
    void ApplyLayerColorFilter(TextureData* texture, const LayerRecord& layer);
    void CaptureScreenToBuffer();
    int LoadTransitionMask(LZW& archive, int32_t index);
    // The mask transition's picture on the base layer: its quad and texture
    // replaced by a quad of the picture (none for a null picture) on the
    // top level.
    void ShowMaskPicture(const CPicture* picture);
    // The flash picture drawn during captured transitions: a new screen quad
    // of the picture (blank for a null one) replaces the old, and it is
    // marked shown.
    void SetOverlayPicture(const CPicture* picture);

    // --- Frames and transitions ----------------------------------------
    // Starts a transition of the type: its duration, steps and interval, the
    // rule mask of types 100 to 199 loaded. For a type not given only the
    // timing is set. With effects suppressed it is over at its first frame.
    void StartTransition(int32_t type, bool effectsSuppressed, LZW& archive);
    bool TransitionRunning() const { return transitionState.running != 0; }
    void StopTransition() { transitionState.running = 0; }
    // Armed: a change that wants a captured source waits for the capture.
    bool TransitionArmed() const { return transitionState.armed != 0; }
    void ArmTransition() { transitionState.armed = 1; }
    // Neither armed nor running.
    void EndTransition() { transitionState.armed = transitionState.running = 0; }
    // The layer whose transition type the next transition takes.
    void SetTransitionLayer(int32_t index) { transitionState.activeScene = index; }
    // What the next rebuild of a layer does (-1 to 3, or 9999 none).
    void SetRebuildAction(int32_t action) { transitionState.nextRebuildAction = action; }
    // A stepped transition counts its steps from the start again.
    void RestartTransitionSteps() { effectClock.step = 0; }
    bool SourceCaptured() const { return transitionState.captured != 0; }
    // Changes of layers wait for a transition to show them.
    bool ChangesPending() const { return !transitionState.pending.empty(); }
    bool ScreenEffectRunning() const { return screenEffect.running != 0; }
    // A skip stops an effect where it stands; a shake or a zoom gives the
    // view back as it was before it began.
    void StopScreenEffect();
    // The display switched between window and full screen while a shake or
    // a zoom runs: the shown part it moves is now the new mode's, moved by
    // the steps already run, and its end gives back the new mode's.
    void RebaseScreenEffect(const plat::Rect& source);
    void Render(LZW& archive, int32_t unused);
    void SetPendingItem(PendingItem item);
    void ApplyPendingItems(LZW& archive);
    void RenderNoTransition(LZW& archive);
    void CaptureTransitionSource(LZW& archive, plat::Window* window, int32_t flag);
    int32_t RenderToTarget(RenderTargetScene* target, int32_t keepFlag);
    void PrepareLayerDraw();
    void PrepareLayerDrawForTarget();
    void RenderTimedFade(LZW& archive);
    void RenderTransition2To4(LZW& archive);
    void RenderTransition5(LZW& archive);
    void RenderTransition6(LZW& archive);
    void RenderTransition7(LZW& archive);
    void RenderTransition8(LZW& archive);
    void RenderTransition3000(LZW& archive);
    // The running transition dropped by a skip: the capture-armed mark and
    // the running flag go; the captured screen and the queued changes stay
    // for the next transition. A flip, spin, slide or mosaic that has drawn
    // its new screen ends instead, as it would at its last step: its
    // changes are applied and it hid their layers for that render.
    void DropTransition();

    // --- Layer rebuild -------------------------------------------------
    void RebuildLayer(LZW& archive, LayerRecord& layer, int32_t changeMode);
    void RebuildClipLayer(LZW& archive, LayerRecord& layer);
    // The clip's own quad, on the texture of its first picture, shown at
    // the layer's level (depth z); an earlier one goes.
    void ShowClipQuad(LayerRecord& layer, float z, int32_t level);
    int HideAllLayers(LZW* archive, int32_t unused);
    void ClearLayer(const SpritePlacement& placement, LZW* archive);
    void ClearAllLayers(LZW* archive);

    // --- Clips -----------------------------------------------------------
    void PrepareLayerTextures(LayerRecord& layer, LZW& archive, int32_t* flag);
    int AdvanceLayerClips(LZW& archive, std::deque<plat::Rect>& dirtyRects, int32_t frameDelta, plat::Window* window);
    int AdvanceClips(int32_t frameDelta);
    void ReleaseLayerClipPictures(LZW& archive, LayerRecord& layer);

    // --- Movie layers -------------------------------------------------------
    // Where movies get their sound and report their failures; without a
    // host they play silently and fail quietly.
    void SetMovieHost(MovieHost* host) { movieHost_ = host; }
    // Starts the layer's current movie in slot 0 or 1: a quad on a new
    // renderer when the slot has no quad, filed at the layer's level.
    void StartLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot);
    // The same with a new renderer as the slot's texture; the slot's quad is
    // left to the caller.
    void RestartLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot);
    // Ends the movie of the slot; the movie's cache entry goes once no layer
    // uses it.
    void StopLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot);
    // The events of the live movie with that id (an id no movie has is
    // ignored): a completion restarts a looping movie, a movie that decoded
    // nothing is noted.
    void HandleMovieEvents(LZW& archive, int32_t movieId);
    // The newest frames of every movie shown, into their textures, and the
    // file player's picture from the file given (null: no file plays, the
    // picture goes). Once a frame, before drawing; true when a texture
    // changed.
    bool RenderMovieFrames(plat::media::Movie* file);
    // The picture of a file the file player opened, over everything, in the
    // placement (game pixels), from its first frame on; and its removal.
    void ShowFilePicture(plat::media::Movie& file, const plat::Rect& placement);
    void HideFilePicture();
    bool FilePictureShown() const { return filePicture_.quad != nullptr; }

    // --- Archive animations (engine mode 3) ------------------------------
    // Loads animation number n; it waits to be preloaded, or for a click.
    void StartArchiveAnimation(LZW& archive, int32_t n);
    // A click while the animation waits ends it; true when it did.
    bool EndArchiveAnimationWait();
    // Preloads every hundredth record of a waiting animation and starts it
    // playing; false when it was not waiting.
    bool PreloadArchiveAnimation(LZW& archive);
    // Applies the end items and clears the animation; what the last step
    // showed stays. A layer only the preload made, which neither the last
    // step nor a show item uses, is taken down first.
    void FinishArchiveAnimation(LZW& archive);
    // Ends the animation without its end items: every layer it placed is
    // taken down (a picture of it could not be decoded).
    void AbandonArchiveAnimation(LZW& archive);
    const ArchiveAnimation& ArchiveAnimationPlayback() const { return archiveAnimation; }
    void StepArchiveAnimation(int32_t dt, LZW& archive);
    void PreloadAnimationRecord(const ArchiveAnimationRecord& record, LZW& archive, std::vector<int32_t>* list);
    // Applies one end item of a finished archive animation.
    void ApplyAnimationEndItem(const ArchiveAnimation::PlaybackItem& item, LZW& archive);

    // --- Clickable-map pages --------------------------------------------
    // A map's layers: its backdrop, its extra layers and one layer a button.
    // A null map does nothing.
    // Places the page's layers (the first time after a take-down) and
    // queues them as shows; with something placed or a transition given,
    // the base layer takes the transition and the old screen is captured.
    void ShowClickableMap(GGClickableMap* map, LZW& archive, int32_t* clipsRunning, plat::Window* window,
                          int32_t transition, int32_t markedOnly);
    // The button under the pointer (-1 none) to its hover pictures and the
    // others to their normal ones; 1 when the buttons were redrawn. A new
    // state of 2 redraws every button even when the hover did not change.
    int UpdateClickableMapHover(GGClickableMap* map, LZW& archive, int32_t* clipsRunning, int32_t hover,
                                int32_t newState, int32_t markedOnly, int32_t autoMode);
    // The buttons' auto-mode pictures while the message window's auto mode
    // is 1 (shown at once while the window is shown); back to normal when it
    // is 0.
    void UpdateClickableMap(GGClickableMap* map, LZW& archive, int32_t autoMode, bool windowShown);
    // A click on the message window's map: every shown button to normal and
    // the window's picture mode to 2; -1, or the value of a clicked button
    // that was not normal. Nothing for index -1 or a null map.
    int32_t ClickClickableMap(GGClickableMap* map, LZW& archive, int32_t index, int32_t& windowPictureMode);
    // The map's alpha byte onto the first texture of each of its quads.
    void ApplyClickableMapAlpha(GGClickableMap* map, int32_t markedOnly);
    // Queues every layer of the page as a hide; with a transition given the
    // base layer takes it and the page is captured. The next show builds
    // the page again.
    void TakeDownClickableMap(GGClickableMap* map, LZW& archive, plat::Window* window, int32_t transition);
    // The window's map placed once more as a take-down places it (a loaded
    // game puts the map back this way).
    void ReshowClickableMap(GGClickableMap* map, LZW& archive, plat::Window* window, int32_t transition)
    {
        TakeDownClickableMap(map, archive, window, transition);
    }

    // A new picture of value in decimal (0 for values at or below 0), cut from
    // a strip of the ten digit glyphs 0 to 9 side by side, each strip width /
    // 10 wide. It is not cached: id -1, flags 7.
    static std::unique_ptr<CPicture> BuildNumberPicture(const CPicture& strip, int32_t value);

    // --- The screen ------------------------------------------------------
    const ScreenGeometry& Screen() const { return screen; }
    // Full screen shows the game's picture in view on a display of the
    // given size; the scale is the view's against the game's screen.
    void SetFullscreenView(int32_t displayWidth, int32_t displayHeight, const plat::Rect& view);
    void SetFullscreen(int32_t on) { screen.fullscreen = on; }
    // A switch of screen mode asked for during a transition waits for its
    // end; asked for again before then, it is withdrawn.
    void ToggleDeferredScreenSwitch() { screen.toggleDeferred = screen.toggleDeferred ? 0 : 1; }
    // True once for a switch that waited, which is then no longer waiting.
    bool TakeDeferredScreenSwitch();
    // The depth of level 0: half the scene camera's distance; a quad of
    // level n sits at this minus n.
    float LevelZeroDepth() const { return cameraDistance; }

    // Tests reach the private state through this; the program does not.
    struct TestAccess;
    friend struct TestAccess;

private:
    // --- State --------------------------------------------------------------
    ScreenGeometry screen;
    // The archive animation the executive plays (engine mode 3).
    ArchiveAnimation archiveAnimation;
    float cameraDistance = 0.f;
    D3DScene* scene = nullptr;
    // The archive the pictures come from, told of those that cannot be
    // shown.
    LZW* pictureArchive = nullptr;
    std::vector<std::unique_ptr<LayerRecord>> layers;
    int32_t layerCount = 0;
    std::multimap<int32_t, SpritePlacement> sprites;
    std::multimap<int32_t, int32_t> levelAnimations;
    int32_t levelCount = 0;
    std::vector<AnimationData> animationData;
    int32_t animationDataCount = 0;
    TransitionState transitionState;
    EffectClock effectClock;
    ScreenEffect screenEffect;
    TransitionTargets targets;
    MovingObjects movingObjects;
    LevelSwitches levelSwitches;
    RandomGenerator random;
    uint32_t backgroundColour = 0xFFFFFF;
    GrowBuffer thumbnail{1};
    std::vector<std::unique_ptr<StashedSprite>> stashedB, stashedA;

    // What step `step` of a shake (type 2) or a zoom (type 4) does to the
    // shown part.
    void MoveViewportForStep(plat::Rect& vp, int32_t type, int32_t step) const;

    // The file player's picture: a renderer on the file and a screen quad.
    struct FilePicture {
        std::unique_ptr<CTextureRenderer> renderer;
        std::unique_ptr<RHWObj> quad;
        plat::Rect placement;
    };

    // A new slot movie of the layer's current movie: the movie loaded and
    // its player opened (or joined), the renderer's textures made. Null when
    // the movie cannot be loaded.
    LayerMovie* BuildMovieGraph(LayerRecord& layer, LZW& archive);
    std::unique_ptr<plat::media::Movie> OpenMoviePlayer(const MovieGraph& movie, int32_t id,
                                                        plat::media::OpenFailure& failure);
    // Once a movie: a player that cannot start goes to the host; a movie
    // whose data plays nothing is only noted, and skipped.
    void ReportMovieFailure(MovieGraph& movie, int32_t id, plat::media::OpenFailure failure);
    // The file player's picture scaled over its placement for the coming
    // frame; its quad, made on the renderer's textures.
    void PlaceFilePicture();
    void MakeFilePictureQuad();
    // The layer's quads that show the record fitted to its new textures.
    void FitMovieQuads(LayerRecord& layer, TextureData* record);
    void AdvanceMovieState(LayerRecord& layer, int32_t slot);

    MovieHost* movieHost_ = nullptr;
    FilePicture filePicture_;

    // Finishes a per-layer or captured item by its layer's pending action;
    // false when the action is none of -1 to 3 and the item stays.
    bool FinalizeItem(LZW& archive, LayerRecord& layer, bool applying);
    void HideLayerObjects(LZW& archive, LayerRecord& layer);
    bool HasCapturedItems() const;
    void EndOverlayTransition();
    // Marks the source captured; once the step counter reaches the last
    // step, ends the transition and answers true.
    bool OverlayFinished(int32_t lastStep);
    // Steps of a stepped transition: the part of the duration gone, times
    // the steps.
    void AdvanceStepCounter(float steps);
    // The layer's quad becomes its previous quad (with the texture as the
    // incoming one), opaque; an earlier previous quad is deleted.
    void RetireQuad(LayerRecord& layer);
    // A new quad of the texture, transparent at the point and level.
    void ShowNewQuad(LayerRecord& layer, TextureData* texture, int32_t x, int32_t y, int32_t level);
    // The previous quad filed, fitted and placed at the previous key.
    void FilePreviousQuad(LayerRecord& layer);
    // The new screen into the destination target; the render's result.
    int32_t RenderNewScreen(LZW& archive);
    // The new screen of a flip or spin drawn into the overlay, which is not
    // screen-placed; false, with the last step set, when nothing was drawn.
    bool RenderNewScreenOnOverlay(LZW& archive);
    float SceneDistance() const;
    // Takes a layer off the screen for good: clip objects, placement,
    // picture references and defaults.
    void TakeLayerDown(LayerRecord& layer, LZW& archive);
    // An archive animation's layer taken down with its quads and flags.
    void TakeDownAnimationLayer(int32_t index, LZW& archive);
    // The layers the running archive animation placed, each once: those of
    // its last step and those its preload made.
    std::vector<int32_t> ArchiveAnimationLayers() const;
    // A page layer shown at key 0 with its first picture; the slide added
    // to its y. Whether it was a layer.
    bool ShowMapLayer(int32_t index, LZW& archive, int32_t* clipsRunning, uint8_t alpha, int32_t slide,
                      bool ownLayer);
    // A page layer placed for its hide with change mode 1.
    void HideMapLayerAt(LayerRecord& layer, LZW& archive, int32_t picture, int32_t key, int32_t slide,
                        int32_t transition);
    void ShowButtonNormal(BottonGG& button, LZW& archive, int32_t slide);
    void ShowButtonHover(BottonGG& button, LZW& archive, int32_t* clipsRunning);
    // The quad out of the scene and the layer's placement removed.
    void PullLayerQuad(LayerRecord& layer);
    // The layer's incoming texture made from the picture, unless it has one.
    void FillIncoming(LayerRecord& layer, LZW& archive, int32_t picture);
    // The incoming texture shown on the layer's quad (made first when
    // missing, its first placement with the change mode given) at the point.
    void ShowIncomingOnQuad(LayerRecord& layer, LZW& archive, int32_t picture, int32_t x, int32_t y, int32_t level,
                            int32_t firstChangeMode);
};

// Runs (run not 0) or pauses every movie of the archive's cache that has a
// player.
void SetCachedMoviesRunning(LZW& archive, int32_t run);

// One frame of the particle effect of the running timeline.
class EventTimeline;
void StartParticles(EventTimeline& timeline, int32_t id);
void UpdateParticles(EventTimeline& timeline);
