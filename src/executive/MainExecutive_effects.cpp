// Commands that play something over the layers: the screen effects, the
// tone curve, the wobble pause, the wait for background motions, the effect
// timeline with its particles, a full-screen archive animation, the
// screenshot, the row buffer, and a command that only reads its operands.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/ScriptException.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/image/Image.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

// Effects are refused while skipping when skipEffectsOnAdvance is set, or whenever noEffects is
// nonzero. Each screen-effect command below checks this before it starts anything.
bool MainExecutive::ScreenEffectsAllowed() const
{
    return !((modes.Skipping() && playerSettings.skipEffectsOnAdvance) || playerSettings.noEffects != 0);
}

void MainExecutive::OpFlash()
{
    if (ScreenEffectsAllowed()) compositor.StartFlash();
}

void MainExecutive::OpShake()
{
    if (ScreenEffectsAllowed()) compositor.StartShake();
}

void MainExecutive::OpColorFlash()
{
    // The three operands are read even when effects are refused, so the script position moves past
    // them either way.
    const int32_t count = ReadIntArg("");
    const int32_t total = ReadIntArg("");
    const int32_t colour = ReadIntArg("");
    if (ScreenEffectsAllowed()) compositor.StartColorFlash(count, total, static_cast<uint32_t>(colour));
}

void MainExecutive::OpZoomPulse()
{
    const int32_t count = ReadIntArg("");
    const int32_t total = ReadIntArg("");
    const int32_t permille = ReadIntArg("");
    if (ScreenEffectsAllowed()) compositor.StartZoomPulse(count, total, permille);
}

void MainExecutive::OpSetToneCurve()
{
    const int32_t picture = ReadIntArg("");
    // A false result from SelectToneTable ends the command before any picture is loaded, so there
    // is nothing to release.
    if (!compositor.SelectToneTable(picture)) return;
    if (archive.LoadPicture(picture, 0, 0))
        if (const CPicture* p = archive.GetPicture(picture)) compositor.SetToneCurve(*p);
    // The picture is released whether or not the load or the lookup succeeded.
    archive.ReleasePicture(picture);
}

void MainExecutive::OpPauseWobble()
{
    // wobbleActive 1 runs and 2 is paused. Any other value is left alone, so pausing never starts
    // a wobble and resuming never starts one either.
    if (motions.wobbleActive == 1) motions.wobbleActive = 2;
}

void MainExecutive::OpResumeWobble()
{
    if (motions.wobbleActive == 2) motions.wobbleActive = 1;
}

void MainExecutive::OpWaitForMotions() { compositor.WaitForMovingObjects(); }

void MainExecutive::OpStartTimeline()
{
    // The images of a timeline that is already running are released before its id is replaced, so
    // a second start does not leave them loaded.
    if (motions.timelineId != kNotGiven) {
        motions.timeline.ReleaseImages();
        motions.timelineId = kNotGiven;
    }
    motions.timelineId = ReadIntArg("");
    RestartParticleEffect();
}

void MainExecutive::RestartParticleEffect()
{
    // Without a timeline id there is nothing to restart.
    if (motions.timelineId == kNotGiven) return;
    EventTimeline& t = motions.timeline;
    t.archive = &archive;
    t.compositor = &compositor;
    t.sound = &sound;
    // Times are kept relative to this start tick, so the current and last ticks begin at zero.
    t.startTick = plat::sys::GetTickCount();
    t.lastTick = t.currentTick = 0;
    t.frameTime = 0;
    t.scene = scene.get();
    // The per-kind lists are all derived from pairs. Clearing them first keeps a restart from
    // appending a second copy of each entry.
    for (auto* list : {&t.kind0, &t.kind1, &t.kind2, &t.kind3, &t.kind2Values, &t.pictures}) list->clear();
    // Kind 0 values go into both kind0 and pictures. Kind 2 values also store the variable's value
    // as read now, and kinds outside 0 to 3 are dropped. Example: pairs {(2,7)} adds 7 to kind2
    // and the current value of variable 7 to kind2Values.
    for (const auto& [kind, value] : t.pairs) {
        switch (kind) {
        case 0:
            t.kind0.push_back(value);
            t.pictures.push_back(value);
            break;
        case 1: t.kind1.push_back(value); break;
        case 2:
            t.kind2.push_back(value);
            t.kind2Values.push_back(GetVariable(value));
            break;
        case 3: t.kind3.push_back(value); break;
        default: break;
        }
    }
    StartParticles(t, motions.timelineId);
}

void MainExecutive::OpPlayAnimation()
{
    const int32_t n = ReadIntArg("");
    waits.animationClickable = ReadIntArg("");
    compositor.StartArchiveAnimation(archive, n);
    waits.animationPlaying = 1;
    engineMode = kModeAnimation;
    EndClickWait();
    const auto now = static_cast<int32_t>(plat::sys::GetTickCount());
    // The difference is taken in unsigned arithmetic, so a tick count that wraps still gives a
    // small delta: a previous tick of 0xFFFFFFF0 and a current one of 0x10 give 32. Setting both
    // ticks to now makes playback time start here.
    frameClock.frameDelta =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(frameClock.previousFrameTick));
    frameClock.frameTick = frameClock.previousFrameTick = now;
}

void MainExecutive::HandleScriptError(const ScriptException& e)
{
    if (windowHandle) windowHandle->MessageBox(e.what(), "エラー", plat::MB_ICONEXCLAMATION);
    running = 0;
    // Only a running archive animation needs undoing; otherwise clearing running is all that
    // happens.
    if (engineMode != kModeAnimation) return;
    waits.animationPlaying = 0;
    compositor.AbandonArchiveAnimation(archive);
    engineMode = kModePlay;
}

// Returns 1 while the animation still plays, and 0 once it has finished and play mode is back.
int MainExecutive::StepAnimationPlayback(int skip)
{
    CDraw& c = compositor;
    const ArchiveAnimation& a = c.ArchiveAnimationPlayback();
    sound.RestartBgmAtEnd();
    // Skipping to unread forces a skip step, which advances by the whole animation time at once.
    if (modes.SkipToUnread()) skip = 1;
    // While preloading, the clock is resynchronised, so time spent loading is not counted as the
    // next step's delta.
    if (c.PreloadArchiveAnimation(archive)) {
        const auto now = static_cast<int32_t>(plat::sys::GetTickCount());
        frameClock.frameDelta =
            static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(frameClock.previousFrameTick));
        frameClock.frameTick = frameClock.previousFrameTick = now;
        return 1;
    }
    // A skip passes totalTime, so one step reaches the end; otherwise the step is the frame delta.
    c.StepArchiveAnimation(skip == 1 ? static_cast<int32_t>(a.totalTime) : frameClock.frameDelta, archive);
    // Sleep(0) yields the rest of the time slice between frames.
    plat::sys::Sleep(0);
    if (sound.loopSeOn) sound.RestartLoopSeIfEnded();
    if (sound.bgVoiceOn) sound.RestartBgVoiceIfEnded();
    if (sound.bgmFading) sound.FadeOutBgmStep(frameClock.frameDelta);
    if (a.state != ArchiveAnimation::kFinished) return 1;
    waits.animationPlaying = 0;
    c.FinishArchiveAnimation(archive);
    engineMode = kModePlay;
    return 0;
}

std::string MainExecutive::ScreenshotName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                          int32_t second)
{
    char name[96];
    // Month, day and time fields take two digits with a leading zero; the year is printed as it
    // is.
    std::snprintf(name, sizeof name, "Sorrowick_orsk_%d%02d%02d%02d%02d%02d.jpg", year, month, day, hour, minute,
                  second);
    return name;
}

void MainExecutive::OpTakeScreenshot()
{
    // The picture is drawn and read back here; the worker encodes and
    // writes it while this thread waits and keeps the sound going.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be found, the date fields become 0 and the time fields -1 in the
    // name.
    const bool known = localtime_r(&now, &local) != nullptr;
    const std::string path =
        saveFolder + "/" +
        ScreenshotName(known ? local.tm_year + 1900 : 0, known ? local.tm_mon + 1 : 0, known ? local.tm_mday : 0,
                       known ? local.tm_hour : -1, known ? local.tm_min : -1, known ? local.tm_sec : -1);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    compositor.CaptureScreenPixels(pixels, w, h);
    std::atomic<bool> done{false};
    // The lambda captures the locals by reference. The join below keeps them alive until the
    // worker has finished.
    std::thread worker([&] {
        std::vector<uint8_t> jpeg;
        // Pixels are four bytes each, so the stride is w * 4, and the quality is 90. An empty
        // capture writes no file.
        if (!pixels.empty() && image::EncodeJpeg(pixels.data(), w, h, static_cast<int32_t>(w * 4), 90, jpeg))
            image::WriteFileBytes(path, jpeg);
        done = true;
    });
    while (!done.load()) {
        plat::sys::Sleep(10);
        // Sound is serviced only while the worker is still busy.
        if (!done.load()) ServiceSound();
    }
    worker.join();
}

void MainExecutive::OpPreparePngRowBuffer()
{
    // Operand 1 frees both buffers, 0 builds them once, and any other value does nothing.
    const int32_t on = ReadValueArg();
    if (on == 1) {
        // Swapping with an empty vector gives the memory back, which clear alone would keep.
        std::vector<uint8_t>().swap(pictureStores.pngRowBlock);
        std::vector<uint8_t*>().swap(pictureStores.pngRows);
        return;
    }
    // Rows that are already built are kept, so a second build request does nothing.
    if (on != 0 || !pictureStores.pngRows.empty()) return;
    const int32_t width = std::max(compositor.Screen().width, 0), height = std::max(compositor.Screen().height, 0);
    const size_t row = image::PngRgbRowBytes(static_cast<uint32_t>(width));
    pictureStores.pngRowBlock.assign(row * static_cast<size_t>(height), 0);
    pictureStores.pngRows.resize(static_cast<size_t>(height));
    // Rows are indexed bottom-up. With height 3, rows[2] points at the block's start, rows[1] one
    // row in, and rows[0] two rows in.
    for (size_t i = 0; i < pictureStores.pngRows.size(); ++i) pictureStores.pngRows[pictureStores.pngRows.size() - 1 - i] = pictureStores.pngRowBlock.data() + i * row;
}

void MainExecutive::OpNoEffect165()
{
    // Both operands are read only to move past them.
    ReadValueArg();
    ReadIntArg("");
}
