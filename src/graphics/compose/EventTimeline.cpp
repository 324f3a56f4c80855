// The particle effect of the event timeline.

#include "graphics/compose/EventTimeline.h"

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

// Used as the quad's instance count and, times three, as the length of the position and motion
// lists. StartParticles copies it into particleCount.
constexpr int32_t kParticles = 50;

float NextFloat(RandomGenerator& random, uint32_t range) { return static_cast<float>(random.Next(range)); }

// A particle's start values; y below the bottom edge by `below` pixels.
void Spawn(EventTimeline& t, int32_t i, float below)
{
    CDraw& c = *t.compositor;
    RandomGenerator& r = c.Random();
    float* pos = &t.positions[static_cast<size_t>(i) * 3];
    float* motion = &t.motions[static_cast<size_t>(i) * 3];
    PolyMATRIX& m = *t.particles->instances[static_cast<size_t>(i)];
    m.alpha = 1.f;
    // x is a whole pixel across the screen width plus a fraction in thousandths, so the particles
    // do not line up on whole pixels.
    pos[0] = NextFloat(r, static_cast<uint32_t>(c.Screen().width)) + NextFloat(r, 1000) / 1000.f;
    // z lies around the level-zero depth: a draw of 0 puts it 30 below that depth, and a draw of
    // 39999 puts it almost 10 above.
    pos[2] = c.LevelZeroDepth() + (NextFloat(r, 40000) - 30000.f) / 1000.f;
    pos[1] = static_cast<float>(c.Screen().height) + below;
    m.SetPosition(pos[0], pos[1], pos[2]);
    motion[0] = NextFloat(r, 500) / 1000.f;
    motion[1] = NextFloat(r, 3500) / 1000.f;
    // Life starts at 200 plus the draw. Each due update takes 1 off it, fading starts at 50, and 0
    // respawns the particle.
    motion[2] = static_cast<float>(r.Next(100) + 200);
}

} // namespace

EventTimeline::~EventTimeline()
{
    // The quad shows the texture: it goes first.
    particles.reset();
    particleTexture.reset();
}

void EventTimeline::ReleaseImages()
{
    positions.clear();
    motions.clear();
    // The quad leaves the scene's world-quad list before the reset below destroys it.
    if (particles && scene) scene->RemoveObject(particles.get(), D3DScene::kKindWorldQuad);
    particles.reset();
    particleTexture.reset();
    particleCount = 0;
    pictures.clear();
}

void StartParticles(EventTimeline& t, int32_t id)
{
    // The effect needs its picture (the first kind-0 value) and the
    // compositor's scene.
    if (id != 1 || t.particles || t.pictures.empty() || !t.compositor || !t.archive || !t.scene) {
        // Any other id, an effect already running, or a missing picture, compositor, archive or
        // scene only records the id. A second start with id 1 keeps the running particles.
        t.effectKind = id;
        return;
    }
    CDraw& c = *t.compositor;
    LZW& archive = *t.archive;
    const int32_t picture = t.pictures.front();
    t.particleCount = kParticles;
    t.particleTexture = std::make_unique<TextureData>();
    // A failed load leaves the texture blank but still used. The picture is released either way.
    if (archive.LoadPicture(picture, 0, 0))
        if (CPicture* p = archive.GetPicture(picture)) c.UploadPictureToTexture(*t.particleTexture, *p);
    archive.ReleasePicture(picture);

    t.particles = std::make_unique<ModelObj>();
    t.particles->CreateWithTexture(t.scene->Device(), t.particleTexture.get());
    if (t.particles->textures.empty()) t.particles->AddTexture(t.particleTexture.get());
    t.particles->SetMatrixCount(kParticles);
    t.particles->currentInstance = t.particles->instances[0].get();
    t.particles->screenPlaced = 1;
    t.particles->FitQuadToTexture(t.scene->Device(), 0, t.scene->cameraDistance, c.LevelZeroDepth() - 60.f - 10.f);
    t.positions.assign(kParticles * 3, 0.f);
    t.motions.assign(kParticles * 3, 0.f);
    // Particles begin 30 pixels below the bottom edge; later respawns use 50.
    for (int32_t i = 0; i < kParticles; ++i) Spawn(t, i, 30.f);
    t.scene->AttachDefaultRenderStates(t.particles.get());
    t.scene->AddObjectToLayer(t.particles.get(), D3DScene::kKindWorldQuad, 50);
    t.effectKind = 1;
}

void UpdateParticles(EventTimeline& t)
{
    if (t.effectKind != 1 || !t.particles) return;
    // Motion advances only when frameTime is at least 10, but positions are written to the
    // instances on every call.
    const bool due = t.frameTime >= 10;
    for (int32_t i = 0; i < t.particleCount; ++i) {
        float* pos = &t.positions[static_cast<size_t>(i) * 3];
        float* motion = &t.motions[static_cast<size_t>(i) * 3];
        PolyMATRIX& m = *t.particles->instances[static_cast<size_t>(i)];
        if (due) {
            motion[2] -= 1.f;
            pos[0] += motion[0];
            // y decreases, so particles rise: one starting at 768 + 30 with a rise of 3.5 passes
            // -30 after about 237 due steps.
            pos[1] -= motion[1];
            // From life 50 down, alpha loses 0.02 per due step, so it nears 0 as life reaches 0.
            if (motion[2] <= 50.f) m.alpha -= 0.02f;
        }
        m.SetPosition(pos[0], pos[1], pos[2]);
        // A particle respawns with alpha 1 once its life is used up or it rises above y -30.
        if (motion[2] <= 0.f || pos[1] < -30.f) Spawn(t, i, 50.f);
    }
}
