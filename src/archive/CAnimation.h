#pragma once
// A frame animation: a loop of pictures of the picture cache, each shown for
// its own number of milliseconds (the click-wait icon, the animated parts of
// popups). Built from an entry of the animation table 'c':
//   0 frame count n, 1..3 unused, then n records of 6 bytes: picture id
//   (hi, lo), unused, duration (hi, lo), unused.
// Each two-byte number is hi x 254 + lo, a high byte of 0xFF counting as 0.
// The layer that draws it attaches a display.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How an animation shows on screen. The layer that draws it attaches one to
// the animation, which owns it and destroys it with itself.
class AnimationDisplay {
public:
    virtual ~AnimationDisplay() = default;
    // The frame now shows this picture of the picture cache.
    virtual void ShowPicture(int32_t pictureId) = 0;
    // The drawable stands at (x, y) on the screen, at this depth.
    virtual void MoveTo(int32_t x, int32_t y, float depth) = 0;
};

class AnimationFrame {
public:
    virtual ~AnimationFrame() = default;
    virtual AnimationFrame Assign(const AnimationFrame& other)
    {
        *this = other;
        return *this;
    }

    int32_t duration = 0;
    int32_t pictureId = 0;
};

class CAnimation {
public:
    explicit CAnimation(int32_t id);
    virtual ~CAnimation() = default;
    // Copies would share the display: copy deliberately with Assign.
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    // Copies the frames and the playing state; not the previous picture or
    // the display.
    virtual CAnimation& Assign(const CAnimation& other);
    // Appends one frame per frame record that lies wholly inside the blob.
    void ParseFrames(const uint8_t* blob, size_t length);
    // Back to the first frame.
    void Reset();
    // Advances by dt milliseconds, at most one frame a step; 1 when the shown
    // frame changed. An animation without frames stays still.
    int Step(int32_t dt);

    std::vector<AnimationFrame> frames;
    int32_t x = 0, y = 0;
    int32_t height = 0, width = 0;
    int32_t id = -1;
    int32_t frameIndex = 0;
    int32_t frameDuration = 0;
    int32_t elapsed = 0;
    int32_t frameCount = 0;
    int32_t pictureId = -1;
    int32_t previousPictureId = -1;
    int32_t changed = 0;
    // Set by the stepping code once it has shown the new picture; while set,
    // each step moves the display to (x, y, depth).
    int32_t placed = 0;
    float depth = 1.0f;
    std::unique_ptr<AnimationDisplay> display;
};
