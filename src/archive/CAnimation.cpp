/*
 * Builds and plays a frame animation. ParseFrames turns a 'c' entry into frames, and Reset puts
 * the playing state on frame 0. Each Step adds elapsed time and moves on one frame once the
 * current duration has passed, wrapping to frame 0. Step wraps at frameCount, which only Reset and
 * Assign set. Without Reset after parsing, frameCount is 0 and the animation stays on frame 0.
 */
#include "archive/CAnimation.h"

namespace {

constexpr size_t kFramesStart = 4;
constexpr size_t kFrameRecord = 6;

// Bytes 0x01 0x05 give 1 x 254 + 5 = 259; bytes 0xFF 0x05 give 5.
int32_t FrameNumber(const uint8_t* p) { return (p[0] == 0xFF ? 0 : p[0]) * 254 + p[1]; }

} // namespace

CAnimation::CAnimation(int32_t animationId) : id(animationId) {}

CAnimation& CAnimation::Assign(const CAnimation& other)
{
    if (this == &other) return *this;
    frames = other.frames;
    x = other.x;
    y = other.y;
    id = other.id;
    frameIndex = other.frameIndex;
    height = other.height;
    width = other.width;
    frameDuration = other.frameDuration;
    pictureId = other.pictureId;
    frameCount = other.frameCount;
    elapsed = other.elapsed;
    changed = other.changed;
    placed = other.placed;
    depth = other.depth;
    return *this;
}

void CAnimation::ParseFrames(const uint8_t* blob, size_t length)
{
    if (!blob || length == 0) return;
    const size_t n = blob[0];
    // With 16 bytes the records end at 10 and 16, so two frames fit even if byte 0 says more.
    // Frames are appended to any already parsed.
    for (size_t i = 0; i < n && kFramesStart + kFrameRecord * (i + 1) <= length; ++i) {
        const uint8_t* r = blob + kFramesStart + kFrameRecord * i;
        AnimationFrame& f = frames.emplace_back();
        f.pictureId = FrameNumber(r);
        f.duration = FrameNumber(r + 3);
    }
}

void CAnimation::Reset()
{
    frameIndex = 0;
    elapsed = 0;
    frameCount = static_cast<int32_t>(frames.size());
    // With no frames the picture is -1 and the duration 0.
    frameDuration = frames.empty() ? 0 : frames[0].duration;
    pictureId = frames.empty() ? -1 : frames[0].pictureId;
    previousPictureId = -1;
    changed = 0;
    placed = 0;
    depth = 1.0f;
}

int CAnimation::Step(int32_t dt)
{
    // The addition is done unsigned so a large dt wraps instead of overflowing a signed int.
    elapsed = static_cast<int32_t>(static_cast<uint32_t>(elapsed) + static_cast<uint32_t>(dt));
    changed = 0;
    // With a duration of 100 and steps of 40, the frame changes on the third step, at 120. The
    // extra 20 is dropped when elapsed resets.
    if (frameDuration > elapsed || frames.empty()) return 0;
    ++frameIndex;
    changed = 1;
    elapsed = 0;
    // Past the last frame, or past frameCount when it is smaller, playback returns to frame 0.
    if (frameIndex < 0 || frameIndex >= frameCount || frameIndex >= static_cast<int32_t>(frames.size())) frameIndex = 0;
    previousPictureId = pictureId;
    pictureId = frames[static_cast<size_t>(frameIndex)].pictureId;
    frameDuration = frames[static_cast<size_t>(frameIndex)].duration;
    return 1;
}
