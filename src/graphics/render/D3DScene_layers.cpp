// The scene's layer sets: registering objects, drawing a set, and placing
// screen-positioned objects in the world.
#include <algorithm>
#include <cmath>

#include "graphics/render/D3DScene.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"

using namespace gfx;

LayerSet* D3DScene::SetOfKind(int32_t kind, int32_t** count)
{
    // An unknown kind returns null and leaves *count untouched. Otherwise *count points at the
    // count that belongs to the same set.
    int index = -1;
    switch (kind) {
    case 6: index = kUnusedKind6Set; break;
    case 4: index = kScreenQuadSet; break;
    case 3: index = kWorldQuadSet; break;
    case 1000: index = kUnusedKind1000Set; break;
    case 1:
    case 2:
    case 5: index = kUnusedKinds125Set; break;
    default: return nullptr;
    }
    *count = &objectCounts[static_cast<size_t>(index)];
    return &layerSets[static_cast<size_t>(index)];
}

namespace {

// Takes the object's entry out of the set; true when there was one.
bool TakeOut(LayerSet& set, const PolyObj* object)
{
    // Matching is by layerEntryId, not by pointer, and only the first match anywhere in the set is
    // taken out.
    for (DrawLayer* layer : set) {
        auto& objs = layer->objects;
        for (auto it = objs.begin(); it != objs.end(); ++it) {
            if ((*it)->layerEntryId == object->layerEntryId) {
                objs.erase(it);
                return true;
            }
        }
    }
    return false;
}

// These lengths are stored on an instance and compared later to tell whether the camera has moved.
float CameraLength(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

void D3DScene::AddObjectToLayer(PolyObj* object, int32_t kind, int32_t layer)
{
    int32_t* count = nullptr;
    LayerSet* set = SetOfKind(kind, &count);
    if (!set || !object) return;
    // The unsigned arithmetic gives 60 minus layer: layer 0 gives 60, layer 10 gives 50, and layer
    // 70 gives -10. DrawLayerSet never draws a negative key, and a key only raises maxLayerKey
    // when its layer is made.
    const int32_t key = static_cast<int32_t>(60u - static_cast<uint32_t>(layer));
    // Adding an object already in the set moves it: the old entry goes and the count comes out
    // unchanged.
    if (TakeOut(*set, object)) --*count;
    // Every add gives the object a new entry id, so only its latest entry matches in TakeOut.
    object->layerEntryId = ++nextObjectId;
    auto it = std::find_if(set->begin(), set->end(), [key](const DrawLayer* l) { return l->key == key; });
    if (it != set->end()) {
        (*it)->objects.push_back(object);
    } else {
        maxLayerKey = std::max(maxLayerKey, key);
        // Layers are made here and are never removed: ClearLayerSets only empties them.
        auto* made = new DrawLayer();
        made->key = key;
        made->objects.push_back(object);
        set->push_back(made);
    }
    ++*count;
}

void D3DScene::RemoveObject(PolyObj* object, int32_t kind)
{
    int32_t* count = nullptr;
    LayerSet* set = SetOfKind(kind, &count);
    // Nothing happens for an unknown kind, a null object or an empty set.
    if (!set || !object || set->empty()) return;
    if (TakeOut(*set, object)) --*count;
}

void D3DScene::ClearLayerSets()
{
    for (LayerSet& set : layerSets)
        for (DrawLayer* layer : set) layer->objects.clear();
    objectCounts.fill(0);
}

void D3DScene::CopyLayerSetsTo(RenderTargetScene* target)
{
    if (!target) return;
    // Only the layer pointers are copied, so the target shares the scene's layer records. Objects
    // later added to or taken out of an existing layer show up in the target too, while new layers
    // and the counts do not.
    target->layerLists = layerSets;
    target->counts = objectCounts;
}

std::unique_ptr<RenderStateStep> D3DScene::NewRenderStateStep(StateFunction function)
{
    auto step = std::make_unique<RenderStateStep>();
    // Step ids start at 0 because stepCounter starts at -1. Every step is bound to stage 0.
    step->id = ++stepCounter;
    step->function = function;
    step->stage = 0;
    return step;
}

void D3DScene::AttachDefaultRenderStates(PolyObj* object)
{
    if (!object) return;
    // The presets are appended to any steps already present. The camera lengths recorded here make
    // DrawObject find the camera unchanged until it moves.
    for (int preset : {2, 16, 7, 14, 9}) object->steps.push_back(NewRenderStateStep(RenderStatePreset(preset)));
    if (PolyMATRIX* m = object->currentInstance) {
        m->viewLength = CameraLength(viewDirection);
        m->eyeLength = CameraLength(cameraEye);
        m->upLength = CameraLength(cameraUp);
    }
}

void D3DScene::DrawLayerSet(const LayerSet& set)
{
    // The first layer of each key from the highest key down to 0.
    std::vector<const DrawLayer*> order;
    order.reserve(set.size());
    for (const DrawLayer* layer : set) {
        // For example, layers keyed 50, 60, 50 and 55 with a maximum of 60 are drawn 60, 55, then
        // the first 50. The objects of the second layer keyed 50 are skipped, as is any key above
        // maxLayerKey or below 0.
        if (layer->key < 0 || layer->key > maxLayerKey) continue;
        const bool first = std::none_of(order.begin(), order.end(),
                                        [layer](const DrawLayer* l) { return l->key == layer->key; });
        if (first) order.push_back(layer);
    }
    std::stable_sort(order.begin(), order.end(), [](const DrawLayer* a, const DrawLayer* b) { return a->key > b->key; });
    for (const DrawLayer* layer : order)
        for (PolyObj* object : layer->objects)
            for (auto& instance : object->instances) {
                object->currentInstance = instance.get();
                if (instance->drawFlag) DrawObject(object);
            }
}

void D3DScene::DrawObject(PolyObj* object)
{
    PolyMATRIX* m = object->currentInstance;
    if (!m) return;
    // The lengths are compared exactly as floats, so any change to the camera sets this flag to 0.
    object->cameraUnchanged = m->eyeLength == CameraLength(cameraEye) && m->viewLength == CameraLength(viewDirection) &&
                                      m->upLength == CameraLength(cameraUp)
                                  ? 1
                                  : 0;
    // A screen-placed object's position is its top-left pixel. Its centre is found from the
    // texture size: posX 100 with a texture width of 64 gives 131.5. The centre is turned into
    // world x and y, and posZ is used as the world z.
    if (object->screenPlaced == 1) {
        const TextureData* t = object->TextureAt(m->textureIndex);
        if (!t) return;  // nothing to size the quad by: not drawn
        const Vec3 screen{m->posX + t->width * 0.5f - 0.5f, m->posY + t->height * 0.5f - 0.5f, m->posZ};
        Vec3 world;
        ScreenToWorld(&world, &screen);
        m->translation.m[3][0] = world.x;
        m->translation.m[3][1] = world.y;
        m->translation.m[3][2] = m->posZ;
    }
    object->Draw(device_.get(), frameTime);
}

Vec3* D3DScene::ScreenToWorld(Vec3* out, const Vec3* in)
{
    // The scene's own size is the screen's coordinate space: a game of any
    // size places its pictures in its own pixels. A scene not yet set up
    // has the default screen.
    const bool sized = sceneWidth > 0 && sceneHeight > 0;
    const Viewport vp{0, 0, static_cast<uint32_t>(sized ? sceneWidth : 1024),
                      static_cast<uint32_t>(sized ? sceneHeight : 768), nearPlane, farPlane};
    const Matrix world;
    // When the depth is the near plane, a plain unproject is enough.
    if (in->z == nearPlane) {
        *out = Vec3Unproject(*in, vp, projection, view, world);
        return out;
    }
    const Vec3 a = Vec3Unproject(Vec3{in->x, in->y, nearPlane}, vp, projection, view, world);
    const Vec3 b = Vec3Unproject(Vec3{in->x, in->y, farPlane}, vp, projection, view, world);
    // Otherwise x and y are the near-to-far difference scaled by depth: with near 1, far 4000 and
    // z 100, the divisor is 39.99. Only x and y are written on this path.
    const float s = (farPlane - nearPlane) / in->z;
    out->x = (b.x - a.x) / s;
    out->y = (b.y - a.y) / s;
    return out;
}
