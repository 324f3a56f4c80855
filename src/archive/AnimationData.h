#pragma once
// A clip table ('p' entry): a program of timed commands with the pictures
// that stand for the clip on its layer.

#include <cstdint>
#include <vector>

class AnimationDataFrame {
public:
    virtual ~AnimationDataFrame() = default;
    virtual void Assign(const AnimationDataFrame& other) { *this = other; }

    int32_t type = -1;
    int32_t pictureOrJump = -1;
    int32_t a = 0;
    int32_t b = 0;
    int32_t duration = -1;
    int32_t low = -1;
    int32_t range = -1;
    int32_t drawn = 0;
};

class AnimationData {
public:
    virtual ~AnimationData() = default;
    virtual void Assign(const AnimationData& other) { *this = other; }

    int32_t valueA = -1;
    int32_t fixedPicture = -1;
    std::vector<AnimationDataFrame> commands;
    int32_t firstVariantPicture = -1;
    int32_t secondVariantPicture = -1;
};
