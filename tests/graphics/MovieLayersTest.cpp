// Movie layers on the recording device: a layer that selects a movie plays
// it on its quad, loops it or plays it once, shares it with other layers,
// cross-fades from one movie to another, pauses with the screen modes, lets
// the movie go when the last layer stops, and reports a movie that cannot be
// played once. Synthetic movies (one colour a frame, on the test clock) for
// the compositor's part; the libraries' decoder for one real movie.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "GraphicsFixtures.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "platform/media/fake/SyntheticMovie.h"
#include "platform/sys/Log.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/ArchiveWriter.h"
#include "support/MovieWriter.h"
#include "support/PictureWriter.h"
#include "support/TempDir.h"
#include "support/CompositorAccess.h"
#include "support/HeapWatch.h"

namespace {

using namespace compositor_access;

using plat::media::SyntheticMovie;

// Opens through the media layer and counts what it is told.
struct RecordingHost : MovieHost {
    std::unique_ptr<plat::media::Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t id,
                                                  bool loop, plat::media::OpenFailure& failure) override
    {
        opened.push_back({id, loop});
        plat::media::MovieOptions options;
        options.id = id;
        options.loop = loop;
        return plat::media::OpenMovie(std::move(bytes), options, &failure);
    }
    void ReportMovieFailure() override { ++failures; }

    std::vector<std::pair<int32_t, bool>> opened;
    int failures = 0;
};

// Layer 0: picture 0 (image 1), movies 0 and 1 (images 2 and 3) at key 0,
// (100, 50) on level 5. Layer 1: movie 0 (image 1) at (300, 60) on level 8.
// The synthetic movies are 64 x 48, ten frames of 40 ms.
class MovieLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::media::InstallSyntheticMovies({});
        Open(support::Bytes{'m', '0'}, support::Bytes{'m', '1'});
    }
    void TearDown() override { plat::media::InstallMovieFactory({}); }

    void Open(const support::Bytes& movie0, const support::Bytes& movie1)
    {
        support::ArchiveFolder game = support::MinimalGame();
        game.Add('b', support::SolidPicture(64, 32, {0, 0, 255}));
        game.AddMovie(movie0);
        game.AddMovie(movie1);
        game.Add('f', support::LayoutEntry({.pictures = {0}, .movies = {0, 1}, .keys = {{100, 50, 5, 0}}}));
        game.Add('f', support::LayoutEntry({.movies = {0}, .keys = {{300, 60, 8, 0}}}));
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        PrepareCompositor(c, scene, lzw);
        c.SetMovieHost(&host);
    }

    LayerRecord& L(int32_t i) { return *c.Layer(i); }
    // A layer command's change on its own (no capture), finished at once.
    void Change(int32_t index, int32_t image)
    {
        LayerRecord& l = L(index);
        GetAnimationFrameImage(l, image);
        l.SelectKeyPoint(0);
        c.SelectRebuildAction(l);
        c.RebuildLayer(lzw, l, -1);
    }
    void Hide(int32_t index)
    {
        Transition(c).nextRebuildAction = 9999;
        c.SelectRebuildAction(L(index));
        c.RebuildLayer(lzw, L(index), -1);
    }
    void Finish() { c.RenderNoTransition(lzw); }
    // The colour (0xAARRGGBB) the layer's texture shows at its corner after
    // the frames of the moment were taken.
    uint32_t Shown(int32_t index, TextureData* LayerRecord::*slot = &LayerRecord::texture)
    {
        c.RenderMovieFrames(nullptr);
        const TextureData* t = L(index).*slot;
        if (!t || !t->texture) return 0;
        const auto bgra = TexelAt(*t->texture, 0, 0);
        return static_cast<uint32_t>(bgra[3]) << 24 | bgra[2] << 16 | bgra[1] << 8 | bgra[0];
    }
    plat::media::Movie* Player(int32_t id)
    {
        const auto movie = lzw.GetMovie(id);
        return movie ? movie->Player() : nullptr;
    }

    plat::sys::FakeClock clock{1000};
    support::TempDir dir;
    LZW lzw;
    D3DScene scene;
    CDraw c;
    RecordingHost host;
};

} // namespace

// Colour mode 100 plays the movie once and keeps its last frame; any other
// mode starts it again from its first frame.
TEST_F(MovieLayers, AMovieOnALayerLoopsUnlessItsColourModeAsksForOnePass)
{
    struct Case {
        int32_t colourMode;
        bool loops;
        uint32_t after450ms;
    } cases[] = {{0, true, SyntheticMovie::ColourOf(1)}, {100, false, SyntheticMovie::ColourOf(9)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.colourMode);
        host.opened.clear();
        L(0).colourMode = k.colourMode;
        Change(0, 2);
        EXPECT_EQ(L(0).movieState, 4) << "started, waiting for its change";
        Finish();
        EXPECT_EQ(L(0).movieState, 1);
        ASSERT_TRUE(L(0).quad);
        ASSERT_NE(L(0).texture, nullptr);
        EXPECT_EQ(L(0).quad->TextureAt(0), L(0).texture);
        EXPECT_EQ(L(0).texture->desc.width, 64u);
        EXPECT_EQ(L(0).texture->desc.height, 64u) << "48 rounded up";
        EXPECT_EQ(host.opened, (std::vector<std::pair<int32_t, bool>>{{0, k.loops}}));

        EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(0));
        clock.Advance(130);
        EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(3));
        clock.Advance(320);
        EXPECT_EQ(Shown(0), k.after450ms);
        // The end of a play-once movie restarts nothing.
        c.HandleMovieEvents(lzw, 0);
        EXPECT_EQ(Shown(0), k.after450ms);

        Hide(0);
        Finish();
        EXPECT_EQ(L(0).movieState, 0);
        EXPECT_FALSE(lzw.GetMovie(0)) << "no layer uses it any more";
    }
}

// Two layers on one movie share its player: each gets every frame, the
// first to stop leaves it playing for the other, and the last one frees it.
TEST_F(MovieLayers, LayersOnOneMovieShareItsPlayerUntilTheLastOneStops)
{
    Change(0, 2);
    clock.Advance(90);
    Change(1, 1);
    Finish();
    const auto movie = lzw.GetMovie(0);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->Users(), 2);
    EXPECT_EQ(host.opened.size(), 1u) << "the second layer joins the playing movie";
    EXPECT_NE(L(0).texture, L(1).texture);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(2));
    EXPECT_EQ(Shown(1), SyntheticMovie::ColourOf(2));

    Hide(0);
    Finish();
    EXPECT_EQ(movie->Users(), 1);
    EXPECT_EQ(lzw.GetMovie(0), movie);
    clock.Advance(40);
    EXPECT_EQ(Shown(1), SyntheticMovie::ColourOf(3));

    Hide(1);
    Finish();
    EXPECT_EQ(movie->Users(), 0);
    EXPECT_FALSE(movie->Player());
    EXPECT_FALSE(movie->Bytes()) << "the bytes go with the last user";
    EXPECT_FALSE(lzw.GetMovie(0));
}

// A change from one movie to another of the same size cross-fades on the
// layer's quad: both slots play (state 3) until the change is finished,
// which stops the old movie (state 1). A change back to a picture stops the
// movie and frees its bytes.
TEST_F(MovieLayers, AChangeBetweenMoviesPlaysBothUntilItIsFinished)
{
    Change(0, 2);
    Finish();
    Change(0, 3);
    EXPECT_EQ(L(0).movieState, 3);
    EXPECT_EQ(L(0).pendingAction, 1);
    ASSERT_NE(L(0).incoming, nullptr);
    EXPECT_EQ(L(0).quad->TextureAt(1), L(0).incoming);
    EXPECT_EQ(Shown(0, &LayerRecord::incoming), SyntheticMovie::ColourOf(0));
    EXPECT_TRUE(Player(0) && Player(1));

    Finish();
    EXPECT_EQ(L(0).movieState, 1);
    EXPECT_FALSE(lzw.GetMovie(0)) << "the old movie is stopped and dropped";
    ASSERT_TRUE(lzw.GetMovie(1));
    EXPECT_EQ(lzw.GetMovie(1)->Users(), 1);
    EXPECT_EQ(L(0).quad->TextureAt(0), L(0).texture);
    clock.Advance(45);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(1));

    // The picture is another size: a new quad, the movie's quad retired.
    const auto movie = lzw.GetMovie(1);
    Change(0, 1);
    EXPECT_EQ(L(0).pendingAction, 3);
    Finish();
    EXPECT_EQ(L(0).movieState, 0);
    EXPECT_TRUE(L(0).slotMovies.empty());
    EXPECT_FALSE(L(0).secondQuad);
    EXPECT_EQ(movie->Users(), 0);
    EXPECT_FALSE(movie->Bytes());
    ASSERT_NE(L(0).texture, nullptr);
    EXPECT_EQ(L(0).texture->desc.width, 64u);
}

// Stopping the movie of slot 1 (state 2) ends that movie's use by this layer
// alone: another layer that plays the same movie goes on.
TEST_F(MovieLayers, StoppingSlotOneEndsOnlyThatSlotsMovie)
{
    Change(1, 1);
    Finish();
    GetAnimationFrameImage(L(0), 2);
    c.RestartLayerMovie(L(0), lzw, 1);
    EXPECT_EQ(L(0).movieState, 5);
    L(0).pendingAction = 0;
    c.SetPendingItem(PendingItem{&L(0), 0});
    c.ApplyPendingItems(lzw);
    ASSERT_EQ(L(0).movieState, 2);
    EXPECT_EQ(lzw.GetMovie(0)->Users(), 2);

    c.StopLayerMovie(L(0), lzw, 1);
    EXPECT_EQ(L(0).movieState, 0);
    EXPECT_EQ(L(0).incoming, nullptr);
    ASSERT_TRUE(lzw.GetMovie(0));
    EXPECT_EQ(lzw.GetMovie(0)->Users(), 1);
    ASSERT_TRUE(Player(0));
    clock.Advance(85);
    EXPECT_EQ(Shown(1), SyntheticMovie::ColourOf(2));
}

// The slot and history screens pause every cached movie; leaving them runs
// the movies on from where they stood.
TEST_F(MovieLayers, ScreenModesPauseEveryCachedMovie)
{
    Change(0, 2);
    Change(1, 1);
    Finish();
    clock.Advance(50);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(1));
    SetCachedMoviesRunning(lzw, 0);
    EXPECT_FALSE(Player(0)->Running());
    clock.Advance(200);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(1));
    EXPECT_EQ(Shown(1), SyntheticMovie::ColourOf(1));
    SetCachedMoviesRunning(lzw, 1);
    clock.Advance(40);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(2));
}

// A player that cannot start is reported to the host once, however many
// layers try the movie; a movie whose data plays nothing is only noted. The
// quads show nothing either way, and taking them down is safe.
TEST_F(MovieLayers, AMovieThatCannotBeOpenedIsReportedOnce)
{
    for (const bool library : {true, false}) {
        SCOPED_TRACE(library ? "no player starts" : "nothing to play");
        plat::media::InstallSyntheticMovies({.openFails = !library, .libraryFails = library});
        std::vector<std::string> log;
        plat::sys::SetLogSink([&](const std::string& text) { log.push_back(text); });
        host.failures = 0;
        host.opened.clear();
        Change(0, 2);
        Change(1, 1);
        Finish();
        plat::sys::SetLogSink(nullptr);
        EXPECT_EQ(host.failures, library ? 1 : 0);
        EXPECT_EQ(log.size(), library ? 0u : 1u);
        EXPECT_EQ(host.opened.size(), 2u);
        EXPECT_EQ(L(0).movieState, 1);
        ASSERT_TRUE(L(0).quad);
        EXPECT_EQ(Shown(0), 0u);
        c.ClearAllLayers(&lzw);
        EXPECT_FALSE(lzw.GetMovie(0));
    }
}

// A layer whose movie state came from a saved game, with no movie behind
// it, is started and stopped like any other.
TEST_F(MovieLayers, AStartAfterALoadBuildsTheMovieAnew)
{
    GetAnimationFrameImage(L(0), 2);
    L(0).movieState = 1;
    c.StartLayerMovie(L(0), lzw, 0);
    EXPECT_EQ(L(0).movieState, 4);
    ASSERT_TRUE(L(0).quad);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(0));
    c.StopLayerMovie(L(0), lzw, 0);
    EXPECT_EQ(L(0).movieState, 0);
    EXPECT_FALSE(lzw.GetMovie(0));
    // Stopping again finds no movie and releases nothing twice.
    c.StopLayerMovie(L(0), lzw, 0);
    EXPECT_EQ(L(0).movieState, 0);
}

// A game saved while a layer shows a movie plays that movie again when it
// is loaded, from the layer's stored record; the movie played before the
// load is let go first.
TEST_F(MovieLayers, ALoadedGamePlaysTheLayersMovieAgain)
{
    Change(0, 3);
    Finish();
    c.Store();
    const std::vector<uint8_t> saved(c.buffer.data, c.buffer.data + c.buffer.size);
    const auto before = lzw.GetMovie(1);
    c.ClearForLoad(lzw);
    EXPECT_EQ(before->Users(), 0);
    c.LoadRecord(saved.data(), static_cast<int32_t>(saved.size()));
    c.Restore();
    c.RebuildLayersAfterLoad(lzw);
    ASSERT_TRUE(L(0).quad);
    ASSERT_EQ(L(0).slotMovies.size(), 1u);
    EXPECT_EQ(L(0).slotMovies[0]->id, 1);
    EXPECT_EQ(L(0).quad->TextureAt(0), L(0).texture);
    clock.Advance(45);
    EXPECT_EQ(Shown(0), SyntheticMovie::ColourOf(1));
}

// The file player's picture lies over everything, stretched over its
// placement, shows the file's frames and goes when the file is closed.
TEST_F(MovieLayers, AFilesPictureCoversItsPlacementWhileTheFilePlays)
{
    auto file = plat::media::OpenMediaFile("any.mpg", {});
    ASSERT_TRUE(file);
    file->Run();
    c.ShowFilePicture(*file, plat::Rect{0, 0, 1024, 768});
    ASSERT_TRUE(c.FilePictureShown());
    clock.Advance(85);
    EXPECT_TRUE(c.RenderMovieFrames(file.get()));
    const auto screenQuads = [&] {
        std::vector<std::pair<int32_t, PolyObj*>> out;
        for (const DrawLayer* l : scene.layerSets[kScreenQuadSet])
            for (PolyObj* o : l->objects) out.emplace_back(l->key, o);
        return out;
    };
    const auto filed = screenQuads();
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].first, 0) << "draw layer 60, the last one drawn";
    const auto* quad = dynamic_cast<RHWObj*>(filed[0].second);
    ASSERT_NE(quad, nullptr);
    const TextureData* record = quad->TextureAt(0);
    ASSERT_TRUE(record && record->texture);
    EXPECT_EQ(TexelAt(*record->texture, 0, 0), (std::array<uint8_t, 4>{static_cast<uint8_t>(SyntheticMovie::ColourOf(2)),
                                                                      static_cast<uint8_t>(SyntheticMovie::ColourOf(2) >> 8),
                                                                      static_cast<uint8_t>(SyntheticMovie::ColourOf(2) >> 16),
                                                                      255}));
    // 64 x 48 stretched over 1024 x 768.
    EXPECT_FLOAT_EQ(quad->instances[0]->scale.m[0][0], 16.f);
    EXPECT_FLOAT_EQ(quad->instances[0]->scale.m[1][1], 16.f);

    c.RenderMovieFrames(nullptr);
    EXPECT_FALSE(c.FilePictureShown());
    EXPECT_TRUE(screenQuads().empty());
}

// Movies through the libraries' decoder, movie i on layer i at key 0 on
// level 5 + i.
class MovieLayersDecoded : public ::testing::Test {
protected:
    void Open(const std::vector<support::Bytes>& movies)
    {
        support::ArchiveFolder game = support::MinimalGame();
        for (size_t i = 0; i < movies.size(); ++i) {
            game.AddMovie(movies[i]);
            game.Add('f', support::LayoutEntry({.movies = {static_cast<int32_t>(i)},
                                                .keys = {{0, 0, 5 + static_cast<int32_t>(i), 0}}}));
        }
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        PrepareCompositor(c, scene, lzw);
        c.SetMovieHost(&host);
    }
    // Shows the layer's movie, finished at once.
    void Show(int32_t index)
    {
        LayerRecord& l = *c.Layer(index);
        GetAnimationFrameImage(l, 1);
        l.SelectKeyPoint(0);
        c.SelectRebuildAction(l);
        c.RebuildLayer(lzw, l, -1);
        c.RenderNoTransition(lzw);
    }

    plat::sys::FakeClock clock{1000};
    support::TempDir dir;
    LZW lzw;
    D3DScene scene;
    CDraw c;
    RecordingHost host;
};

// The libraries' decoder: a scrambled MPEG-1 movie from the archive shows
// its frames on the layer's texture with their colours, and a damaged one
// is noted once while the game goes on.
TEST_F(MovieLayersDecoded, ARealMovieReachesTheLayerAndADamagedOneIsNotedOnce)
{
    const support::Bytes movie = support::EncodeMovie({});
    ASSERT_FALSE(movie.empty());
    support::Bytes damaged(movie.begin(), movie.begin() + 2048);
    damaged.resize(movie.size(), 0x47);
    ASSERT_NO_FATAL_FAILURE(Open({movie, damaged}));
    std::mutex logMutex;
    std::vector<std::string> log;
    plat::sys::SetLogSink([&](const std::string& text) {
        std::lock_guard<std::mutex> guard(logMutex);
        log.push_back(text);
    });
    const auto logged = [&] {
        std::lock_guard<std::mutex> guard(logMutex);
        return log.size();
    };
    for (int32_t i : {0, 1}) Show(i);

    const auto frameShown = [&] {
        const TextureData* t = c.Layer(0)->texture;
        gfx::LockedRect lr;
        if (!t || !t->texture || Failed(t->texture->LockRect(0, lr, nullptr, 0))) return -1;
        const int n = support::PatternFrame(lr.bits, lr.pitch, 160, 120);
        const auto red = support::PixelAt(lr.bits, lr.pitch, 10, 10);
        t->texture->UnlockRect(0);
        // The top left is red within the codec's tolerance.
        return red[2] > 200 && red[1] < 60 && red[0] < 60 ? n : -2;
    };
    clock.Advance(40 * 5 + 25);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((frameShown() != 5 || logged() == 0) && std::chrono::steady_clock::now() < until) {
        c.RenderMovieFrames(nullptr);
        c.HandleMovieEvents(lzw, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(frameShown(), 5);
    EXPECT_EQ(c.Layer(0)->texture->desc.width, 256u);
    EXPECT_EQ(logged(), 1u);
    clock.Advance(3000);
    for (int i = 0; i < 50; ++i) {
        c.HandleMovieEvents(lzw, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(logged(), 1u);
    EXPECT_EQ(host.failures, 0);
    plat::sys::SetLogSink(nullptr);
}

// Movies whose headers claim 4000 x 4000: one whose pictures decode to
// nothing at that size gets no texture, and one whose pictures are 160 x 120
// gets textures for them; what each holds follows what it decodes.
TEST_F(MovieLayersDecoded, AHugeSizeInAMoviesHeaderSetsNothingAside)
{
    support::Bytes raw =
        support::EncodeMovie({.container = "avi", .videoCodec = "rawvideo", .audioCodec = "", .width = 16, .height = 16});
    support::Bytes jpeg = support::EncodeMovie({.container = "avi", .videoCodec = "mjpeg", .audioCodec = ""});
    ASSERT_FALSE(raw.empty());
    ASSERT_FALSE(jpeg.empty());
    support::DeclareAviSize(raw, 4000, 4000);
    support::DeclareAviSize(jpeg, 4000, 4000);
    ASSERT_NO_FATAL_FAILURE(Open({raw, jpeg}));

    const int64_t before = support::heap::LiveBytes();
    support::heap::ResetPeak();
    for (int32_t i : {0, 1}) Show(i);
    ASSERT_EQ(c.Layer(0)->slotMovies.size(), 1u);
    ASSERT_EQ(c.Layer(1)->slotMovies.size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        clock.Advance(10);
        c.RenderMovieFrames(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (!(c.Layer(1)->texture && c.Layer(1)->texture->texture) && std::chrono::steady_clock::now() < until);
    for (int i = 0; i < 20; ++i) {
        clock.Advance(10);
        c.RenderMovieFrames(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(c.Layer(0)->texture);
    EXPECT_FALSE(c.Layer(0)->texture->texture) << "no picture, no texture";
    ASSERT_TRUE(c.Layer(1)->texture && c.Layer(1)->texture->texture);
    // The decoder's picture (the header may still sway it to read two
    // fields), not the header's.
    EXPECT_EQ(c.Layer(1)->texture->desc.width, 256u);
    EXPECT_LE(c.Layer(1)->texture->desc.height, 256u);
    EXPECT_LT(support::heap::PeakLiveBytes() - before, int64_t{24} << 20);
}
