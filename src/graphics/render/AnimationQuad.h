#pragma once
// A frame animation on screen: a screen quad that shows one texture per
// picture of the animation, swapped as the frames change.

#include <cstdint>
#include <map>
#include <memory>

#include "archive/CAnimation.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"

class AnimationQuad : public AnimationDisplay {
public:
    AnimationQuad() = default;
    // Releases the textures after the quad, which must not free them too.
    ~AnimationQuad() override;
    AnimationQuad(const AnimationQuad&) = delete;
    AnimationQuad& operator=(const AnimationQuad&) = delete;

    // The quad's first texture becomes the picture's, when there is one.
    void ShowPicture(int32_t pictureId) override;
    void MoveTo(int32_t x, int32_t y, float depth) override;

    std::unique_ptr<RHWObj> drawable;
    std::map<int32_t, std::unique_ptr<TextureData>> textures;
};
