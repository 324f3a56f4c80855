/*
 * Gives tests references to the compositor's private members through the nested struct
 * CDraw::TestAccess, which CDraw must declare as a member for this definition to compile. The
 * compositor_access namespace re-exports each accessor as a free inline function. Every accessor
 * returns a reference, the scene pointer included, so tests can both read the state and overwrite
 * it. AddFuzzLayers puts the layer list and the counts into a fixed shape before the record
 * readers run on them.
 */
#pragma once
// The compositor's private state for tests that set it up or look at it
// directly; the program itself goes through the compositor's operations.

#include "graphics/compose/CDraw.h"

// As a nested class of CDraw it may use CDraw's private members; each static function takes the
// compositor by reference and returns a reference into it, never a copy.
struct CDraw::TestAccess {
    static TransitionState& Transition(CDraw& c) { return c.transitionState; }
    static EffectClock& Clock(CDraw& c) { return c.effectClock; }
    static ScreenEffect& Effect(CDraw& c) { return c.screenEffect; }
    static TransitionTargets& Targets(CDraw& c) { return c.targets; }
    static MovingObjects& Moving(CDraw& c) { return c.movingObjects; }
    static LevelSwitches& Levels(CDraw& c) { return c.levelSwitches; }
    static std::multimap<int32_t, SpritePlacement>& Sprites(CDraw& c) { return c.sprites; }
    static std::multimap<int32_t, int32_t>& LevelAnimations(CDraw& c) { return c.levelAnimations; }
    static std::vector<std::unique_ptr<LayerRecord>>& Layers(CDraw& c) { return c.layers; }
    static int32_t& LayerCount(CDraw& c) { return c.layerCount; }
    static int32_t& LevelCount(CDraw& c) { return c.levelCount; }
    // A reference to the pointer itself, so a test can change which scene the compositor holds.
    static D3DScene*& Scene(CDraw& c) { return c.scene; }
    static uint32_t& Background(CDraw& c) { return c.backgroundColour; }
    static GrowBuffer& Thumbnail(CDraw& c) { return c.thumbnail; }
    static std::vector<std::unique_ptr<StashedSprite>>& StashedA(CDraw& c) { return c.stashedA; }
    static std::vector<std::unique_ptr<StashedSprite>>& StashedB(CDraw& c) { return c.stashedB; }
    static std::vector<AnimationData>& AnimationDataList(CDraw& c) { return c.animationData; }
    // Reaches into the archive animation rather than a top-level member, so it is the same vector
    // as Animation(c).idList.
    static std::vector<int32_t>& AnimationLayers(CDraw& c) { return c.archiveAnimation.idList; }
    static ScreenGeometry& Screen(CDraw& c) { return c.screen; }
    static ArchiveAnimation& Animation(CDraw& c) { return c.archiveAnimation; }
};

namespace compositor_access {

// Each wrapper forwards to the TestAccess function of the same state; some add an Of suffix, so
// LayerCountOf calls LayerCount and SceneOf calls Scene.
inline TransitionState& Transition(CDraw& c) { return CDraw::TestAccess::Transition(c); }
inline EffectClock& Clock(CDraw& c) { return CDraw::TestAccess::Clock(c); }
inline ScreenEffect& Effect(CDraw& c) { return CDraw::TestAccess::Effect(c); }
inline TransitionTargets& Targets(CDraw& c) { return CDraw::TestAccess::Targets(c); }
inline MovingObjects& Moving(CDraw& c) { return CDraw::TestAccess::Moving(c); }
inline LevelSwitches& Levels(CDraw& c) { return CDraw::TestAccess::Levels(c); }
inline std::multimap<int32_t, SpritePlacement>& Sprites(CDraw& c) { return CDraw::TestAccess::Sprites(c); }
inline std::multimap<int32_t, int32_t>& LevelAnimations(CDraw& c) { return CDraw::TestAccess::LevelAnimations(c); }
inline std::vector<std::unique_ptr<LayerRecord>>& Layers(CDraw& c) { return CDraw::TestAccess::Layers(c); }
inline int32_t& LayerCountOf(CDraw& c) { return CDraw::TestAccess::LayerCount(c); }
inline int32_t& LevelCountOf(CDraw& c) { return CDraw::TestAccess::LevelCount(c); }
inline D3DScene*& SceneOf(CDraw& c) { return CDraw::TestAccess::Scene(c); }
inline uint32_t& Background(CDraw& c) { return CDraw::TestAccess::Background(c); }
inline GrowBuffer& Thumbnail(CDraw& c) { return CDraw::TestAccess::Thumbnail(c); }
inline std::vector<std::unique_ptr<StashedSprite>>& StashedA(CDraw& c) { return CDraw::TestAccess::StashedA(c); }
inline std::vector<std::unique_ptr<StashedSprite>>& StashedB(CDraw& c) { return CDraw::TestAccess::StashedB(c); }
inline std::vector<AnimationData>& AnimationDataList(CDraw& c) { return CDraw::TestAccess::AnimationDataList(c); }
inline std::vector<int32_t>& AnimationLayers(CDraw& c) { return CDraw::TestAccess::AnimationLayers(c); }
inline ScreenGeometry& ScreenOf(CDraw& c) { return CDraw::TestAccess::Screen(c); }
inline ArchiveAnimation& ArchiveAnimationOf(CDraw& c) { return CDraw::TestAccess::Animation(c); }

// A compositor with three layers holding 0, 3 and 6 pictures and a spare
// fourth, the shape the record readers restore into when fuzzed.
inline void AddFuzzLayers(CDraw& c)
{
    LevelCountOf(c) = 60;
    // Layer i gets id i and picture ids 0 to 3i - 1, so layer 0 has none, layer 1 has {0, 1, 2}
    // and layer 2 has {0 … 5}.
    for (int32_t i = 0; i < 3; ++i) {
        auto layer = std::make_unique<LayerRecord>();
        layer->id = i;
        for (int32_t p = 0; p < i * 3; ++p) layer->pictureIds.push_back(p);
        Layers(c).push_back(std::move(layer));
    }
    // The fourth record keeps its default values and lies past the layer count set next, so
    // Layers(c) holds four records while the count says three.
    Layers(c).push_back(std::make_unique<LayerRecord>());
    LayerCountOf(c) = 3;
}

} // namespace compositor_access
