// The drawing texture as the text engines use it: locked over the logical
// screen, its text area cleared by alpha, and handed to the texture the
// screen quad shows.

#include <algorithm>

#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "text/CTextWin.h"

namespace {

// The logical screen the text engines lock.
constexpr int32_t kSurfaceWidth = 1024, kSurfaceHeight = 768;

} // namespace

void CTextWin::ReleaseGraphics()
{
    textQuad.reset();
    if (shownTexture) shownTexture->Release();
    if (drawingTexture) drawingTexture->Release();
    shownTexture.reset();
    drawingTexture.reset();
}

void CTextWin::UploadTextSurface()
{
    if (!drawingTexture || !shownTexture || !drawingTexture->texture || !shownTexture->texture) return;
    drawingTexture->texture->UpdateTo(*shownTexture->texture);
}

TextSurface CTextWin::LockTextSurface()
{
    TextSurface s;
    if (!drawingTexture || !drawingTexture->texture) return s;
    const gfx::SurfaceDesc& d = drawingTexture->texture->Desc();
    const int32_t w = std::min<int32_t>(kSurfaceWidth, static_cast<int32_t>(d.width));
    const int32_t h = std::min<int32_t>(kSurfaceHeight, static_cast<int32_t>(d.height));
    const plat::Rect r{0, 0, w, h};
    gfx::LockedRect lr;
    if (Failed(drawingTexture->texture->LockRect(0, lr, &r, gfx::kLockDiscard))) return s;
    return TextSurface{lr.bits, lr.pitch, w, h};
}

void CTextWin::UnlockTextSurface(const TextSurface& surface)
{
    if (surface.bits && drawingTexture && drawingTexture->texture) drawingTexture->texture->UnlockRect(0);
}

void CTextWin::ClearTextSurface()
{
    if (dirtyRect.right == 0 || dirtyRect.bottom == 0) return;
    if (drawingTexture && drawingTexture->texture) {
        const gfx::SurfaceDesc& d = drawingTexture->texture->Desc();
        // The rectangle may reach past the texture (a text area near an edge).
        const plat::Rect r{std::clamp<int32_t>(dirtyRect.left, 0, static_cast<int32_t>(d.width)),
                           std::clamp<int32_t>(dirtyRect.top, 0, static_cast<int32_t>(d.height)),
                           std::clamp<int32_t>(dirtyRect.right, 0, static_cast<int32_t>(d.width)),
                           std::clamp<int32_t>(dirtyRect.bottom, 0, static_cast<int32_t>(d.height))};
        gfx::LockedRect lr;
        if (r.left < r.right && r.top < r.bottom &&
            Succeeded(drawingTexture->texture->LockRect(0, lr, &r, gfx::kLockDiscard))) {
            // Only texels that show are written: the rows no text reached
            // stay as the system's zeroed pages, which take no memory.
            for (int32_t y = 0; y < r.bottom - r.top; ++y) {
                uint8_t* row = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
                for (int32_t x = 0; x < r.right - r.left; ++x)
                    if (row[x * 4 + 3] != 0) row[x * 4 + 3] = 0;
            }
            drawingTexture->texture->UnlockRect(0);
        }
        UploadTextSurface();
    }
    dirtyRect = plat::Rect{};
}
