/*
 * Tests the polygon objects and their per-instance matrices against a fake device. It covers
 * PolyMATRIX flag handling and world-matrix builds, the rotation helpers, and how ModelObj, RHWObj
 * and SysObj create quads, keep their texture-record lists, fit vertices to textures, write alpha
 * into vertex colour and draw. Vertex bytes are read back through GetFloat and GetU32 at each
 * class's own stride and offsets, so a change of vertex layout shows up here as wrong positions or
 * colours.
 */
#include "GraphicsFixtures.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/QuadVertices.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/SysObj.h"

using namespace gfx;

namespace {

// Reads the x, y and z floats at byte offsets 0, 4 and 8 of the given vertex; the caller passes
// the stride because each class has its own kStride.
Vec3 Position(const VertexBuffer& vb, uint32_t stride, int vertex)
{
    const uint8_t* v = vb.Bytes() + vertex * stride;
    return Vec3{GetFloat(v, 0), GetFloat(v, 4), GetFloat(v, 8)};
}

class PolyObjTest : public ::testing::Test {
protected:
    // The fake device with default parameters backs the textures and vertex buffers the tests
    // make.
    PolyObjTest() : device(PresentParameters{}) {}
    // A record of a picture w x h in a texture tw x th.
    TextureData* Record(uint32_t w, uint32_t h, uint32_t tw, uint32_t th, uint8_t kind = TextureData::kCreated)
    {
        // The fixture owns this record, not the object it is given to: objects keep records their
        // creator added, so something else must free them, as the destruction test checks.
        auto* t = new TextureData();
        // The blank texture has the storage size tw x th, while imageInfo carries the picture
        // size; the fitting tests depend on the two differing.
        t->CreateBlank(&device, tw, th);
        t->imageInfo.width = w;
        t->imageInfo.height = h;
        t->kind = kind;
        owned.emplace_back(t);
        return t;
    }
    FakeDevice device;
    std::vector<std::unique_ptr<TextureData>> owned;
};

TEST(PolyMATRIX, SettersMarkTheInstanceAndTheBuildKeepsOnlyWhatWasSet)
{
    PolyMATRIX m;
    m.SetScale(1.f, 1.f, 1.f);
    m.SetScale(0.f, 0.f, 0.f);
    EXPECT_EQ(m.drawFlag, 0) << "identity and zero scales change nothing";
    // A position at the origin still marks the instance for drawing, but it does not set
    // translationSet.
    m.SetPosition(0.f, 0.f, 0.f);
    EXPECT_EQ(m.drawFlag, 1);
    EXPECT_EQ(m.translationSet, 0);

    m.SetScale(2.f, 3.f, 1.f);
    m.SetPosition(10.f, 20.f, 30.f);
    // The build writes scale on the diagonal and translation into row 3, then clears drawFlag, so
    // a second build with no setters in between yields the identity matrix.
    m.BuildWorldMatrix();
    EXPECT_EQ(m.world.m[0][0], 2.f);
    EXPECT_EQ(m.world.m[3][0], 10.f);
    EXPECT_EQ(m.world.m[3][2], 30.f);
    EXPECT_EQ(m.drawFlag, 0);
    m.BuildWorldMatrix();
    EXPECT_EQ(m.world, Matrix{}) << "nothing set since the last build";

    // Bit 2 keeps the set flags through one more build.
    m.SetPosition(5.f, 0.f, 1.f);
    // Adding 2 makes drawFlag 3. The build then only drops it to 1 and keeps translationSet, so
    // the next build still applies the position before clearing both.
    m.drawFlag = static_cast<uint8_t>(m.drawFlag + 2);
    m.BuildWorldMatrix();
    EXPECT_EQ(m.drawFlag, 1);
    EXPECT_EQ(m.translationSet, 1);
    m.BuildWorldMatrix();
    EXPECT_EQ(m.world.m[3][0], 5.f);
    EXPECT_EQ(m.drawFlag, 0);
    EXPECT_EQ(m.translationSet, 0);
}

TEST(PolyMATRIX, PivotThenRotationTurnsAboutTheNegatedPivot)
{
    PolyMATRIX m;
    // A zero pivot counts as no pivot, like the identity scale.
    m.SetPivot(0.f, 0.f, 0.f);
    EXPECT_EQ(m.pivotSet, 0);
    m.SetPivot(1.f, 0.f, 0.f);
    m.SetRotZ(3.14159265f / 2.f);
    m.BuildWorldMatrix();
    // The point (-1, 0, 0) stays where it is; the origin turns about it.
    const Vec3 fixed = Vec3TransformCoord(Vec3{-1.f, 0.f, 0.f}, m.world);
    // Worked: the origin lies 1 unit right of (-1, 0, 0). A quarter turn about Z sends x to y, so
    // the origin lands 1 unit above that point, at (-1, 1).
    const Vec3 origin = Vec3TransformCoord(Vec3{0.f, 0.f, 0.f}, m.world);
    EXPECT_NEAR(fixed.x, -1.f, 1e-5f);
    EXPECT_NEAR(fixed.y, 0.f, 1e-5f);
    EXPECT_NEAR(origin.x, -1.f, 1e-5f);
    EXPECT_NEAR(origin.y, 1.f, 1e-5f);
}

TEST(GfxMath, AQuarterTurnAboutEachAxisTurnsTheNextAxisOntoTheOneAfter)
{
    // Row vectors, left-handed: about X, y goes to z; about Y, z goes to x;
    // about Z, x goes to y.
    const float quarter = 3.14159265f / 2.f;
    // Each case pairs a rotation builder with an axis and the axis a quarter turn must send it to.
    const struct {
        Matrix (*rotation)(float);
        Vec3 from, to;
    } cases[] = {
        {MatrixRotationX, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}},
        {MatrixRotationY, {0.f, 0.f, 1.f}, {1.f, 0.f, 0.f}},
        {MatrixRotationZ, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}},
    };
    for (const auto& c : cases) {
        const Vec3 v = Vec3TransformCoord(c.from, c.rotation(quarter));
        EXPECT_NEAR(v.x, c.to.x, 1e-5f);
        EXPECT_NEAR(v.y, c.to.y, 1e-5f);
        EXPECT_NEAR(v.z, c.to.z, 1e-5f);
    }
}

TEST_F(PolyObjTest, MatrixCountOnlyGrowsAndPadsTheTextureList)
{
    ModelObj o;
    o.AddTexture(Record(4, 4, 4, 4));
    // Growing from 1 to 3 appends instances with alpha 0 and pads the texture list with null
    // entries up to the instance count; asking for fewer later removes nothing.
    o.SetMatrixCount(1);
    o.SetMatrixCount(3);
    ASSERT_EQ(o.instances.size(), 3u);
    EXPECT_EQ(o.instances[2]->alpha, 0.f);
    EXPECT_EQ(o.textures.size(), 3u);
    EXPECT_EQ(o.textures[1], nullptr);
    o.SetMatrixCount(2);
    EXPECT_EQ(o.instances.size(), 3u);
}

// The object frees the records it loaded itself, also one that a later
// load at the same index replaces; a record its creator added stays.
TEST_F(PolyObjTest, DestructionFreesOnlyTheObjectsOwnRecords)
{
    auto bmp = MakeBmp(2, 2, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
    TextureData* borrowed = Record(2, 2, 2, 2);
    // The weak_ptrs watch the textures without keeping them alive, so expired() tells whether the
    // object released them.
    std::weak_ptr<Texture> loaded, replaced;
    {
        ModelObj o;
        ASSERT_EQ(o.CreateWithTexture(&device, borrowed), S_OK);
        o.AddTextureFromMemory(&device, bmp.data(), bmp.size(), 1);
        ASSERT_NE(o.textures[1], nullptr);
        EXPECT_EQ(o.textures[1]->kind, TextureData::kLoaded);
        replaced = o.textures[1]->texture;
        o.AddTextureFromMemory(&device, bmp.data(), bmp.size(), 1);
        EXPECT_TRUE(replaced.expired()) << "the replaced record is freed";
        loaded = o.textures[1]->texture;
        // Only 3 bytes of the bitmap are passed, so the load fails and the record at index 1 is
        // kept.
        o.AddTextureFromMemory(&device, bmp.data(), 3, 1);
        EXPECT_FALSE(loaded.expired()) << "a load that fails replaces nothing";
    }
    EXPECT_TRUE(loaded.expired());
    EXPECT_TRUE(borrowed->texture) << "a record added by its creator stays its creator's";
}

TEST_F(PolyObjTest, CreateAndAddOperations)
{
    auto bmp = MakeBmp(8, 4, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
    ModelObj world;
    // Without a device the create fails before touching the texture list.
    EXPECT_EQ(world.CreateFromImageInMemory(nullptr, bmp.data(), bmp.size()), E_FAIL);
    ASSERT_EQ(world.CreateFromImageInMemory(&device, bmp.data(), bmp.size()), S_OK);
    ASSERT_EQ(world.textures.size(), 1u);
    EXPECT_EQ(world.CreateFromImageInMemory(&device, bmp.data(), bmp.size()), S_OK);
    EXPECT_EQ(world.textures.size(), 1u) << "a quad with a texture loads nothing more";
    EXPECT_EQ(world.CreateWithTexture(&device, Record(2, 2, 2, 2)), S_OK);
    EXPECT_EQ(world.textures.size(), 2u);

    RHWObj screen;
    const uint8_t junk[] = {0, 1, 2};
    // Three bytes are no image, so creation fails.
    EXPECT_EQ(screen.CreateFromImageInMemory(&device, junk, sizeof junk), E_FAIL);
    EXPECT_TRUE(screen.textures.empty()) << "no record around a texture that was not made";
    // A screen quad draws both faces and is marked pre-transformed even though its creation
    // failed.
    EXPECT_EQ(screen.cullMode, CULL_NONE);
    EXPECT_EQ(screen.preTransformed, 1);
    EXPECT_EQ(screen.CreateFromFile(&device, "/nonexistent/picture.bmp"), E_FAIL);

    SysObj lit;
    // A failed load at index 3 still pads the list to four null entries and leaves four state
    // steps, the first with id -1.
    lit.AddTextureFromFile(&device, "/nonexistent/picture.bmp", 3);
    ASSERT_EQ(lit.textures.size(), 4u);
    EXPECT_EQ(lit.textures[0], nullptr);
    EXPECT_EQ(lit.textures[3], nullptr);
    ASSERT_EQ(lit.steps.size(), 4u);
    EXPECT_EQ(lit.steps[0]->id, -1);
}

TEST_F(PolyObjTest, WorldQuadFillAndFit)
{
    ModelObj o;
    // Worked: an 800 x 600 picture gives a quad reaching 800/600 = 1.33333 units either side of
    // the centre and 1 unit up, in white vertex colour.
    ASSERT_EQ(o.CreateWithTexture(&device, Record(800, 600, 1024, 1024)), S_OK);
    EXPECT_NEAR(Position(*o.vertexBuffer, ModelObj::kStride, 0).x, -1.33333f, 1e-4f);
    EXPECT_EQ(Position(*o.vertexBuffer, ModelObj::kStride, 0).y, 1.f);
    EXPECT_NEAR(Position(*o.vertexBuffer, ModelObj::kStride, 3).x, 1.33333f, 1e-4f);
    EXPECT_EQ(GetU32(o.vertexBuffer->Bytes(), ModelObj::kDiffuseOffset), 0xFFFFFFFFu);

    // With a negative length the quad takes the texture's own size, so vertex 1 lands at (512,
    // 512) for the 1024 texture; the divisor is stored either way.
    o.FitQuadToTexture(&device, 0, -1.f, 3.f);
    EXPECT_EQ(Position(*o.vertexBuffer, ModelObj::kStride, 1).x, 512.f);
    EXPECT_EQ(Position(*o.vertexBuffer, ModelObj::kStride, 1).y, 512.f);
    EXPECT_EQ(o.fitDivisor, 3.f);
    // A length of 927 with divisor 3 divides the positions by 927 / 3 = 309, so 512 becomes about
    // 1.657.
    o.FitQuadToTexture(&device, 0, 927.f, 3.f);
    EXPECT_NEAR(Position(*o.vertexBuffer, ModelObj::kStride, 1).x, 512.f / (927.f / 3.f), 1e-4f);

    ModelObj part;
    // For a record that is part of a larger texture, the last vertex's coordinates in all three
    // sets (offsets 28 and 32, plus 8 per set) become picture size over texture size: 800/1024 =
    // 0.78125 and 600/1024 = 0.5859375.
    ASSERT_EQ(part.CreateWithTexture(&device, Record(800, 600, 1024, 1024, TextureData::kPartOfLarger)), S_OK);
    part.FitQuadToTexture(&device, 0, -1.f, -1.f);
    const uint8_t* last = part.vertexBuffer->Bytes() + 3 * ModelObj::kStride;
    for (uint32_t set = 0; set < 3; ++set) {
        EXPECT_EQ(GetFloat(last, 28 + set * 8), 0.78125f);
        EXPECT_EQ(GetFloat(last, 32 + set * 8), 0.5859375f);
    }

    ModelObj flat;
    // A height of 0 must not be divided by, so the quad keeps zero width.
    ASSERT_EQ(flat.CreateWithTexture(&device, Record(800, 0, 1024, 2)), S_OK);
    EXPECT_EQ(Position(*flat.vertexBuffer, ModelObj::kStride, 0).x, 0.f) << "no division by a height of 0";
    flat.FitQuadToTexture(&device, 5, -1.f, -1.f);  // no such entry: nothing happens
}

TEST_F(PolyObjTest, AlphaIsWrittenOnlyWhenItChanged)
{
    ModelObj o;
    ASSERT_EQ(o.CreateWithTexture(&device, Record(4, 4, 4, 4)), S_OK);
    o.SetMatrixCount(1);
    o.currentInstance = o.instances[0].get();
    // Worked: 0.5 gives alpha byte 0x80 over white; 1.2 and -0.1 clamp to 0xFF and 0x00.
    const std::pair<float, uint32_t> cases[] = {{0.5f, 0x80FFFFFFu}, {1.2f, 0xFFFFFFFFu}, {-0.1f, 0x00FFFFFFu}};
    for (auto [alpha, colour] : cases) {
        o.currentInstance->alpha = alpha;
        o.UpdateQuadAlpha();
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(GetU32(o.vertexBuffer->Bytes() + v * ModelObj::kStride, ModelObj::kDiffuseOffset), colour);
    }
    // The alpha is unchanged since the last write, so the buffer must not be locked again.
    const uint32_t locks = o.vertexBuffer->LockCount();
    o.UpdateQuadAlpha();
    EXPECT_EQ(o.vertexBuffer->LockCount(), locks);
}

TEST_F(PolyObjTest, ScreenQuadIsItsFirstTextureTimesTheScaleAtThePosition)
{
    RHWObj o;
    // Worked: a 512 x 256 picture at scale 0.5 gives a 256 x 128 quad; placed at (100, 50), its
    // far corner is (356, 178).
    ASSERT_EQ(o.CreateWithTexture(&device, Record(512, 256, 512, 256)), S_OK);
    o.SetMatrixCount(1);
    o.FitQuadToTexture(&device, 0, 0.f, 1.f);
    o.currentInstance = o.instances[0].get();
    o.currentInstance->SetScale(0.5f, 0.5f, 1.f);
    o.currentInstance->SetPosition(100.f, 50.f, 0.f);
    ASSERT_TRUE(o.PlaceQuad());
    EXPECT_EQ(Position(*o.vertexBuffer, RHWObj::kStride, 0), (Vec3{100.f, 50.f, 0.f}));
    EXPECT_EQ(Position(*o.vertexBuffer, RHWObj::kStride, 3), (Vec3{356.f, 178.f, 0.f}));

    RHWObj empty;
    // Empty data fails and leaves no first texture, so Draw must skip the draw even though an
    // instance is marked.
    ASSERT_EQ(empty.CreateFromImageInMemory(&device, nullptr, 0), E_FAIL);
    empty.SetMatrixCount(1);
    empty.currentInstance = empty.instances[0].get();
    empty.currentInstance->SetPosition(1.f, 1.f, 0.f);
    empty.Draw(&device, 0);
    EXPECT_TRUE(device.draws.empty()) << "no first texture: nothing drawn";
}

} // namespace
