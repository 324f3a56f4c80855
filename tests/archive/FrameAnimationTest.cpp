/*
 * Tests for CAnimation frame animations and the LZW animation cache. ParseFrames reads frame
 * records from an entry, Reset puts the animation on its first frame, Step moves it on by elapsed
 * milliseconds, and Assign copies it without its drawable. The cache tests go through LZW:
 * LoadAnimation builds an animation from a 'c' entry once per id and adds a reference to each
 * frame's picture, and ReleaseAnimation empties the slot while the pictures stay cached.
 */
#include "ArchiveFixture.h"
#include "archive/CAnimation.h"
#include "graphics/render/AnimationQuad.h"
#include "support/PictureWriter.h"

using support::Bytes;

namespace {

// Resets after parsing, so the returned animation already shows its first frame's picture, which
// is the state the step tests start from.
std::unique_ptr<CAnimation> Parsed(const Bytes& entry)
{
    auto a = std::make_unique<CAnimation>(1);
    a->ParseFrames(entry.data(), entry.size());
    a->Reset();
    return a;
}

} // namespace

TEST(FrameAnimation, ParsesFrameRecordsInsideTheEntry)
{
    // Two-byte numbers hi x 254 + lo, a high byte 0xFF counting as 0.
    const Bytes entry = {3, 9, 9, 9, 0xFF, 0x10, 7, 0x01, 0x02, 7, 0x00, 0xFF, 7, 0x02, 0x03, 7, 1, 1, 1, 1};
    CAnimation a(1);
    a.ParseFrames(entry.data(), entry.size());
    // Worked: after the first four bytes, 0xFF,0x10 gives 0 x 254 + 16 = 16 and 0x01,0x02 gives 1
    // x 254 + 2 = 256. The next record gives 0 x 254 + 255 = 255 and 2 x 254 + 3 = 511. The
    // trailing 1,1,1,1 is shorter than a six-byte record, so it is not kept.
    ASSERT_EQ(a.frames.size(), 2u);  // the third record is cut short
    EXPECT_EQ(a.frames[0].pictureId, 16);
    EXPECT_EQ(a.frames[0].duration, 256);
    EXPECT_EQ(a.frames[1].pictureId, 255);
    EXPECT_EQ(a.frames[1].duration, 2 * 254 + 3);
    // A three-byte entry holds no record, and the frames parsed before are kept rather than
    // cleared.
    a.ParseFrames(entry.data(), 3);  // no records at all
    EXPECT_EQ(a.frames.size(), 2u);
}

TEST(FrameAnimation, StepsOneFrameAtMostAndLoops)
{
    const auto owner = Parsed(support::FrameAnimationEntry({{3, 100}, {4, 50}, {5, 0}}));
    CAnimation& a = *owner;
    EXPECT_EQ(a.frameCount, 3);
    EXPECT_EQ(a.pictureId, 3);
    EXPECT_EQ(a.previousPictureId, -1);
    // 60 is below the first frame's 100 ms, so the call reports no change and the picture stays 3.
    EXPECT_EQ(a.Step(60), 0);
    EXPECT_EQ(a.pictureId, 3);
    // 60 + 60 = 120 reaches 100, so the animation moves to picture 4 and elapsed restarts at 0,
    // not at 20.
    EXPECT_EQ(a.Step(60), 1);
    EXPECT_EQ(a.pictureId, 4);
    EXPECT_EQ(a.previousPictureId, 3);
    EXPECT_EQ(a.changed, 1);
    EXPECT_EQ(a.elapsed, 0);        // the time beyond the duration is dropped
    EXPECT_EQ(a.Step(50), 1);       // a duration equal to the time ends the frame
    EXPECT_EQ(a.pictureId, 5);
    EXPECT_EQ(a.Step(0), 1);        // a frame of 0 ms lasts one step
    EXPECT_EQ(a.pictureId, 3);
    EXPECT_EQ(a.Step(1000), 1);     // one frame however large the step
    EXPECT_EQ(a.pictureId, 4);
    EXPECT_EQ(a.Step(10), 0);
    EXPECT_EQ(a.changed, 0);

    // Changes placement and depth so the test can check that Reset restores them along with frame
    // 0.
    a.placed = 1;
    a.depth = 0.5f;
    a.Reset();
    EXPECT_EQ(a.pictureId, 3);
    EXPECT_EQ(a.frameIndex, 0);
    EXPECT_EQ(a.placed, 0);
    EXPECT_EQ(a.depth, 1.0f);

    // Without frames the animation stays still.
    const auto still = Parsed({0, 0, 0, 0});
    // With no frames, Step reports no change and no picture is ever chosen.
    EXPECT_EQ(still->Step(500), 0);
    EXPECT_EQ(still->pictureId, -1);
}

TEST(FrameAnimation, AssignCopiesFramesAndStateButNoDrawable)
{
    const auto owner = Parsed(support::FrameAnimationEntry({{3, 100}, {4, 50}}));
    CAnimation& a = *owner;
    a.Step(100);
    a.x = 7;
    auto shown = std::make_unique<AnimationQuad>();
    shown->textures[3] = std::make_unique<TextureData>();
    a.display = std::move(shown);
    // b starts with id 9, but Assign copies the id as well. previousPictureId comes out -1
    // although a's is 3 after its step.
    CAnimation b(9);
    b.Assign(a);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.x, 7);
    EXPECT_EQ(b.frames.size(), 2u);
    EXPECT_EQ(b.pictureId, 4);
    EXPECT_EQ(b.previousPictureId, -1);
    EXPECT_EQ(b.display, nullptr) << "neither the textures nor the drawable";
}

TEST(FrameAnimation, DestroysADrawableThatShowsItsTexture)
{
    auto a = std::make_unique<CAnimation>(1);
    auto texture = std::make_unique<TextureData>();
    texture->kind = TextureData::kLoaded;
    auto shown = std::make_unique<AnimationQuad>();
    shown->drawable = std::make_unique<RHWObj>();
    // The drawable points at a texture that the quad's textures map owns. Destroying the animation
    // must free that texture through one owner only.
    shown->drawable->AddTexture(texture.get());
    shown->textures[5] = std::move(texture);
    a->display = std::move(shown);
    a.reset();  // freed once: the sanitizer would see a second free
}

class FrameAnimationCacheTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        // Pictures 0 to 3 are 4 to 7 pixels wide and 2 high. Animation 0 uses pictures 2, 3, 2,
        // and animation 1 uses picture 9, which the table lacks. Animation 2 claims a megabyte
        // stored but holds no bytes.
        for (uint32_t i = 0; i < 4; ++i)
            game.Add('b', support::PackedPicture(4 + i, 2, support::Plane(4 + i, 2, [](uint32_t, uint32_t) {
                                                      return std::array<uint8_t, 3>{1, 2, 3};
                                                  })));
        game.Add('c', support::FrameAnimationEntry({{2, 100}, {3, 50}, {2, 70}}));
        game.Add('c', support::FrameAnimationEntry({{9, 100}}));
        game.Add('c', Bytes{}, {.storedSize = 1 << 20});  // cannot be read
        Open();
    }
    // Returns -1 when the picture is not cached, so an absent picture can be told apart from one
    // with no references.
    int32_t Count(int32_t picture) { return lzw.GetPicture(picture) ? lzw.GetPicture(picture)->referenceCount : -1; }
};

TEST_F(FrameAnimationCacheTest, BuildsOnceAndReferencesEachFramesPicture)
{
    lzw.LoadAnimation(0, 10, 20);
    const CAnimation* a = lzw.animationCache[0].get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(a->frameCount, 3);
    // Picture 2 is 4 + 2 = 6 wide.
    EXPECT_EQ(a->width, 6);  // the first frame's picture
    EXPECT_EQ(a->height, 2);
    EXPECT_EQ(a->pictureId, 2);
    EXPECT_EQ(Count(2), 2);  // once per frame
    EXPECT_EQ(Count(3), 1);
    // The load position passed to LoadAnimation reaches the frames' pictures as well.
    EXPECT_EQ(lzw.GetPicture(3)->x, 10);

    // A second load reuses the cached animation: it only moves it and takes no new references.
    lzw.LoadAnimation(0, 30, 40);
    EXPECT_EQ(lzw.animationCache[0].get(), a);
    EXPECT_EQ(a->x, 30);
    EXPECT_EQ(a->y, 40);
    EXPECT_EQ(Count(2), 2);

    lzw.ReleaseAnimation(0);
    EXPECT_EQ(lzw.animationCache[0], nullptr);
    EXPECT_EQ(Count(2), 2);  // the pictures stay cached
    // A rebuild takes two more references on picture 2, so 2 + 2 = 4.
    lzw.LoadAnimation(0, 0, 0);
    ASSERT_NE(lzw.animationCache[0], nullptr);
    EXPECT_EQ(Count(2), 4);
}

TEST_F(FrameAnimationCacheTest, MissingPicturesAndEntries)
{
    lzw.LoadAnimation(1, 0, 0);  // its picture is not in the table
    ASSERT_NE(lzw.animationCache[1], nullptr);
    EXPECT_EQ(lzw.animationCache[1]->width, 0);
    EXPECT_EQ(lzw.GetPicture(9), nullptr);
    // Entry 2 cannot be read, so its slot stays empty.
    lzw.LoadAnimation(2, 0, 0);
    lzw.LoadAnimation(3, 0, 0);
    lzw.LoadAnimation(-1, 0, 0);
    EXPECT_EQ(lzw.animationCache[2], nullptr);
    // Position 3 is past the three 'c' entries and -1 is negative, so neither creates a slot.
    EXPECT_EQ(lzw.animationCache.count(3), 0u);
    EXPECT_EQ(lzw.animationCache.count(-1), 0u);
}
