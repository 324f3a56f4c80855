/*
 * Keeps a map from picture id to owned texture, plus one drawable quad. ShowPicture points the
 * quad's first texture slot at a mapped texture and does nothing for an unknown id or an empty
 * slot list. MoveTo places the quad's current instance. The destructor nulls every quad slot that
 * shares a mapped texture, frees the quad, then calls Release on each texture.
 */
#include "graphics/render/AnimationQuad.h"

#include <algorithm>

AnimationQuad::~AnimationQuad()
{
    // The drawable may show one of our textures: it must not free it too.
    if (drawable) {
        for (TextureData*& t : drawable->textures)
            if (std::any_of(textures.begin(), textures.end(), [&](const auto& e) { return e.second.get() == t; }))
                t = nullptr;
    }
    drawable.reset();
    for (auto& [picture, texture] : textures)
        if (texture) texture->Release();
    textures.clear();
}

void AnimationQuad::ShowPicture(int32_t pictureId)
{
    const auto it = textures.find(pictureId);
    if (drawable && it != textures.end() && !drawable->textures.empty()) drawable->textures[0] = it->second.get();
}

void AnimationQuad::MoveTo(int32_t x, int32_t y, float depth)
{
    if (drawable && drawable->currentInstance)
        drawable->currentInstance->SetPosition(static_cast<float>(x), static_cast<float>(y), depth);
}
