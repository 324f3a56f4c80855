// Movie layers: a layer slot that selects a movie shows it on a quad whose
// texture is a video renderer's record. The movie's bytes and its player are
// the archive's cached record, shared by every slot that shows the movie;
// each slot has a renderer of its own, and each renderer takes every frame.
// Also the file player's picture, drawn over everything while a file with a
// picture plays.

#include <algorithm>
#include <string>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "platform/sys/Log.h"

namespace {

// A layer in this colour mode plays its movie once and stays on the last
// frame.
constexpr int32_t kPlayOnceColourMode = 100;
// The file player's picture lies over the layers and the message window.
constexpr int32_t kFilePictureLayer = 60;

} // namespace

void CDraw::AdvanceMovieState(LayerRecord& layer, int32_t slot)
{
    int32_t& state = layer.movieState;
    if (slot == 0) state = state == 2 ? 3 : 4;
    else state = state == 1 ? 3 : 5;
}

std::unique_ptr<plat::media::Movie> CDraw::OpenMoviePlayer(const MovieGraph& movie, int32_t id,
                                                           plat::media::OpenFailure& failure)
{
    if (movieHost_) return movieHost_->OpenMovie(movie.Bytes(), id, movie.loop, failure);
    plat::media::MovieOptions options;
    options.id = id;
    options.loop = movie.loop;
    return plat::media::OpenMovie(movie.Bytes(), options, &failure);
}

void CDraw::ReportMovieFailure(MovieGraph& movie, int32_t id, plat::media::OpenFailure failure)
{
    if (movie.failureReported) return;
    movie.failureReported = true;
    if (failure == plat::media::OpenFailure::kLibrary) {
        if (movieHost_) movieHost_->ReportMovieFailure();
        return;
    }
    // Damaged data is the game's fault, not the player's: the layer shows
    // nothing and the game goes on.
    plat::sys::LogWarning("the movie entry " + std::to_string(id) + " holds nothing that can be played; skipped");
}

LayerMovie* CDraw::BuildMovieGraph(LayerRecord& layer, LZW& archive)
{
    const int32_t id = layer.GetMovieId(0);
    if (id == -1 || !archive.LoadMovie(id)) return nullptr;
    auto movie = std::make_unique<LayerMovie>(id, archive.GetMovie(id));
    MovieGraph& graph = *movie->graph;
    if (layer.colourMode == kPlayOnceColourMode) graph.loop = false;

    plat::media::Movie* player = graph.Player();
    if (player) {
        // Another slot shows the movie already: this one shows the same
        // frames. A movie that had played to its end starts again.
        player->SetLooping(graph.loop);
        if (player->Ended()) player->Rewind();
    } else {
        plat::media::OpenFailure failure = plat::media::OpenFailure::kNone;
        graph.SetPlayer(OpenMoviePlayer(graph, id, failure));
        player = graph.Player();
        if (!player) ReportMovieFailure(graph, id, failure);
    }
    if (player) {
        // The textures take the size of the first frame decoded: now, when
        // the player has one already, else when it comes. A movie without a
        // picture gets none: its slot shows nothing.
        movie->renderer.device = scene ? scene->Device() : nullptr;
        movie->renderer.RenderNewFrame(*player);
        player->Run();
    }
    layer.slotMovies.push_back(std::move(movie));
    return layer.slotMovies.back().get();
}

void CDraw::StartLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot)
{
    std::unique_ptr<ModelObj>& quad = slot == 0 ? layer.quad : layer.secondQuad;
    TextureData*& texture = slot == 0 ? layer.texture : layer.incoming;
    // Whatever a slot without a quad still holds goes before the movie takes
    // its place.
    if (!quad) ReleaseAnimationImage(layer, slot);
    AdvanceMovieState(layer, slot);
    const int32_t level = layer.LevelOf(layer.key);
    if (!quad) {
        LayerMovie* movie = BuildMovieGraph(layer, archive);
        TextureData* record = movie ? movie->renderer.Record() : nullptr;
        quad = NewScreenQuad(scene, record, 2, cameraDistance - static_cast<float>(level));
        if (movie) texture = record;
    }
    if (quad && scene) scene->AddObjectToLayer(quad.get(), D3DScene::kKindWorldQuad, level);
}

void CDraw::RestartLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot)
{
    ReleaseAnimationImage(layer, slot);
    AdvanceMovieState(layer, slot);
    LayerMovie* movie = BuildMovieGraph(layer, archive);
    (slot == 0 ? layer.texture : layer.incoming) = movie ? movie->renderer.Record() : nullptr;
}

void CDraw::StopLayerMovie(LayerRecord& layer, LZW& archive, int32_t slot)
{
    // With two movies the old one stops and the other plays on; which slot
    // it stays in is the caller's to settle.
    const bool both = layer.movieState == 3;
    TextureData*& texture = slot == 0 ? layer.texture : layer.incoming;
    const int32_t id = layer.DropMovieShowing(texture);
    if (id == -1) ReleaseAnimationImage(layer, slot);
    else archive.DropUnusedMovie(id);
    if (layer.slotMovies.empty()) layer.movieState = 0;
    else if (both) layer.movieState = 1;
}

void CDraw::HandleMovieEvents(LZW& archive, int32_t movieId)
{
    const std::shared_ptr<MovieGraph> graph = archive.GetMovie(movieId);
    plat::media::Movie* player = graph ? graph->Player() : nullptr;
    if (!player) return;
    bool completed = false, failed = false;
    plat::media::Event event;
    while (player->TakeEvent(event)) {
        completed = completed || event.code == plat::media::kEventComplete;
        failed = failed || event.code == plat::media::kEventErrorAbort;
    }
    if (completed && graph->loop) {
        player->Rewind();
        player->Run();
    }
    if (failed) ReportMovieFailure(*graph, movieId, plat::media::OpenFailure::kUnplayable);
}

bool CDraw::RenderMovieFrames(plat::media::Movie* file)
{
    bool changed = false;
    for (const auto& layer : layers)
        for (const auto& movie : layer->slotMovies)
            if (plat::media::Movie* player = movie->graph ? movie->graph->Player() : nullptr) {
                bool resized = false;
                changed = movie->renderer.RenderNewFrame(*player, &resized) || changed;
                if (resized) FitMovieQuads(*layer, movie->renderer.Record());
            }
    if (!file) {
        HideFilePicture();
    } else if (filePicture_.renderer) {
        bool resized = false;
        changed = filePicture_.renderer->RenderNewFrame(*file, &resized) || changed;
        if (resized) MakeFilePictureQuad();
    }
    PlaceFilePicture();
    return changed;
}

void CDraw::FitMovieQuads(LayerRecord& layer, TextureData* record)
{
    if (!scene) return;
    const float z = cameraDistance - static_cast<float>(layer.LevelOf(layer.key));
    for (ModelObj* quad : {layer.quad.get(), layer.secondQuad.get()})
        if (quad && quad->TextureAt(0) == record) quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, z);
}

void CDraw::PlaceFilePicture()
{
    // A quad is drawn in the frames in which it is placed, and its world
    // matrix holds only what was set since its last draw: the picture is
    // scaled and placed again for every frame.
    PolyMATRIX* m = filePicture_.quad ? filePicture_.quad->currentInstance : nullptr;
    if (!m) return;
    const plat::Rect& r = filePicture_.placement;
    m->SetScale(static_cast<float>(r.Width()) / static_cast<float>(filePicture_.renderer->FrameWidth()),
                static_cast<float>(r.Height()) / static_cast<float>(filePicture_.renderer->FrameHeight()), 1.f);
    m->SetPosition(static_cast<float>(r.left), static_cast<float>(r.top), 0.f);
}

void CDraw::ShowFilePicture(plat::media::Movie& file, const plat::Rect& placement)
{
    HideFilePicture();
    gfx::Device* device = scene ? scene->Device() : nullptr;
    if (!device) return;
    // The picture is stretched over the placement, as a video window shows
    // it; the textures' unused edge lies beyond it, transparent. Its quad
    // comes with the first frame (a file without a picture gets none).
    filePicture_.renderer = std::make_unique<CTextureRenderer>();
    filePicture_.renderer->device = device;
    filePicture_.placement = placement;
    bool resized = false;
    filePicture_.renderer->RenderNewFrame(file, &resized);
    if (resized) MakeFilePictureQuad();
    PlaceFilePicture();
}

void CDraw::MakeFilePictureQuad()
{
    if (filePicture_.quad && scene) scene->RemoveObject(filePicture_.quad.get(), D3DScene::kKindScreenQuad);
    filePicture_.quad.reset();
    gfx::Device* device = scene ? scene->Device() : nullptr;
    if (!device || !filePicture_.renderer) return;
    auto quad = std::make_unique<RHWObj>();
    if (Failed(quad->CreateWithTexture(device, filePicture_.renderer->Record()))) return;
    quad->SetMatrixCount(1);
    quad->currentInstance = quad->instances[0].get();
    quad->currentInstance->alpha = 1.f;
    quad->FitQuadToTexture(device, 0, scene->cameraDistance, cameraDistance);
    scene->AttachDefaultRenderStates(quad.get());
    scene->AddObjectToLayer(quad.get(), D3DScene::kKindScreenQuad, kFilePictureLayer);
    filePicture_.quad = std::move(quad);
}

void CDraw::HideFilePicture()
{
    if (filePicture_.quad && scene) scene->RemoveObject(filePicture_.quad.get(), D3DScene::kKindScreenQuad);
    // The quad goes before the renderer whose record it draws.
    filePicture_.quad.reset();
    filePicture_.renderer.reset();
}

void SetCachedMoviesRunning(LZW& archive, int32_t run)
{
    for (const auto& [id, movie] : archive.movieCache) {
        plat::media::Movie* player = movie ? movie->Player() : nullptr;
        if (!player) continue;
        if (run) player->Run();
        else player->Pause();
    }
}
