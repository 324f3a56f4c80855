// The message window's set-up from the title's settings, its window picture
// or button maps and the click-wait icon's quad.

#include <algorithm>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/AnimationQuad.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "text/CTextWin.h"

namespace {

// The window picture value that selects the button maps in place of a single window picture.
constexpr int32_t kButtonMaps = 9999;
constexpr int32_t kHighlightColour = 0x6A79FB;
constexpr int32_t kPopupLineAllowance = 25;
// The text quad and the wait icon quad are both filed on this scene layer.
constexpr int32_t kTextLayer = 50;

// The texture made again blank and transparent, w x h, its image the whole
// texture; in system memory for the CPU to draw into. A new texture holds
// zeros, transparent black, already: left unwritten, the parts of the
// drawing texture that no text reaches take no memory.
void RemakeBlank(TextureData& t, gfx::Device* device, uint32_t w, uint32_t h, bool systemMemory)
{
    // The old texture is released first, so a texture of another size is not kept alongside the
    // new one.
    t.Release();
    if (systemMemory) t.CreateBlankSystemMemory(device, w, h);
    else t.CreateBlankDefaultPool(device, w, h);
    // The image size is taken from the texture as created, so the image covers the whole texture.
    t.imageInfo.width = static_cast<uint32_t>(t.width);
    t.imageInfo.height = static_cast<uint32_t>(t.height);
}

// Each channel divided by 1.5, truncated.
uint32_t DimColour(uint32_t c)
{
    // Only the low three bytes are rebuilt, so any top byte of the input is dropped. For example,
    // a channel of 0xFF gives 255 / 1.5 = 170, and 0x80 gives 85.33, truncated to 85.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto v = static_cast<uint32_t>(static_cast<double>((c >> shift) & 0xFF) / 1.5);
        out |= (v & 0xFF) << shift;
    }
    return out;
}

} // namespace

void CTextWin::Initialize(CDraw& compositor, plat::Window* window, LZW& archive, D3DScene* newScene)
{
    // A second set-up returns at once. The flag is only set at the end, after fonts, icon and
    // lists are in place.
    if (initialized == 1) return;
    scene = newScene;
    // Returns without loading unless no window picture mode has been chosen yet, so the images are
    // loaded once.
    LoadWindowImages(archive, compositor);

    TextState& s = state;
    // The page and wait counters start from zero. The fit test starts armed, so the first
    // character of a message may test whether the whole message fits.
    s.pageLines = s.lineCount = s.clickWait = s.pageEnd = s.waitIconPlaced = s.characterShown = 0;
    s.fitTestArmed = 1;

    textSize = archive.Setting(kSetF);
    pendingFontSize = textSize;
    edgeWidth = archive.Setting(kSetN);
    // The character gap includes the edge width. With X of 2 and N of 1 the gap is 3, and each
    // character advances fontSizeMinusOne + 3.
    characterGap = archive.Setting(kSetX) + edgeWidth;
    lineGap = archive.Setting(kSetY);
    layoutRect[0] = plat::Rect{archive.Setting(kSetAL), archive.Setting(kSetAT), archive.Setting(kSetAR),
                               archive.Setting(kSetAB)};
    // Two layouts are read, each with a rectangle, a line limit one below its setting and a fixed
    // icon; the call at 511 chooses between them.
    lineLimit0 = archive.Setting(kSetM) - 1;
    layoutRect[1] = plat::Rect{archive.Setting(kSetNL), archive.Setting(kSetNT), archive.Setting(kSetNR),
                               archive.Setting(kSetNB)};
    lineLimit1 = archive.Setting(kSetNM) - 1;
    fixedWaitIcon[0] = FixedIcon{archive.Setting(kSetTC), archive.Setting(kSetTX), archive.Setting(kSetTY)};
    fixedWaitIcon[1] = FixedIcon{archive.Setting(kSetNC), archive.Setting(kSetNX), archive.Setting(kSetNY)};
    popupLineAllowance = kPopupLineAllowance;

    // A layout of -1 means none was chosen, so the title's setting is used; a layout already set
    // is kept.
    if (s.layout == -1) s.layout = archive.Setting(kSetGM);
    // Layout 0 takes the first set, and any other value takes the second.
    TakeLayout(s.layout == 0 ? 0 : 1, s.layout);
    // The map is shown anew by the first page that shows the window.
    currentButtonMap->shown = 0;
    s.penX = s.left;
    s.penY = s.top;

    highlightColor = kHighlightColour;
    secondTextColor = 0xFFFFFF;
    // The pictures of the two popups, held through the picture cache.
    const auto cached = [&archive](int32_t id) { return archive.LoadPicture(id, 0, 0) ? archive.GetPicture(id) : nullptr; };
    popupWindow.framePictureId = archive.Setting(kSetP);
    popupWindow.framePicture = cached(popupWindow.framePictureId);
    selectpopWindow.pictureId1 = archive.Setting(kSetS);
    selectpopWindow.picture1 = cached(selectpopWindow.pictureId1);
    selectpopWindow.pictureId2 = archive.Setting(kSetUS);
    selectpopWindow.picture2 = cached(selectpopWindow.pictureId2);
    // The dim colour is derived from the text colour as it is now; a later change of textColor
    // does not update it.
    dimTextColor = DimColour(textColor);

    // A first face index of -1 means no faces were chosen, so defaults are picked.
    if (faceIndex[0] == -1) ChooseDefaultFaces();
    // Fonts are created once per object, even if set-up runs again after the initialized flag is
    // cleared.
    if (!deviceContextsMade) {
        deviceContextsMade = 1;
        CreateTextFonts(window, textSize);
    }

    PrepareWaitIcon(archive, scene);

    // The lists are taken once: a second set-up in the same run finds them.
    if (lineStartList1.empty() && lineStartList2.empty() && waitCharacterList.empty())
        ParseLineBreakRules(archive.breakListA, archive.breakListB, archive.waitList);

    initialized = 1;
    fontChangePending = 0;
    fontRestorePending = 0;
    pendingFontSize = textSize;

    // Made only when missing, so objects built by CreateGraphics are kept.
    if (!textQuad) textQuad = std::make_unique<RHWObj>();
    if (!shownTexture) shownTexture = std::make_unique<TextureData>();
    if (!drawingTexture) drawingTexture = std::make_unique<TextureData>();
}

void CTextWin::PrepareWaitIcon(LZW& archive, D3DScene* withScene)
{
    const auto it = archive.animationCache.find(archive.textWindowAnimation);
    // Without the window animation in the cache there is no wait icon, and so no icon quad.
    waitIcon = it == archive.animationCache.end() ? nullptr : it->second.get();
    gfx::Device* device = withScene ? withScene->Device() : nullptr;
    // An existing icon quad ends the call here, so repeated set-ups do not file a second quad.
    if (!waitIcon || !device || WaitIconQuad() || waitIcon->frames.empty()) return;
    // A display of any other type is replaced by a new AnimationQuad.
    auto* shown = dynamic_cast<AnimationQuad*>(waitIcon->display.get());
    if (!shown) {
        auto made = std::make_unique<AnimationQuad>();
        shown = made.get();
        waitIcon->display = std::move(made);
    }
    for (const AnimationFrame& frame : waitIcon->frames) {
        const CPicture* picture = archive.GetPicture(frame.pictureId);
        // Textures are keyed by picture id, so frames that share a picture share one texture;
        // frames whose picture is missing are skipped.
        if (!picture || shown->textures.count(frame.pictureId)) continue;
        auto texture = std::make_unique<TextureData>();
        if (picture->holdsImageFile) {
            // A negative size is treated as zero bytes.
            const size_t n = static_cast<size_t>(std::max(picture->colourPlane.size, 0));
            if (Failed(texture->LoadFromMemory(device, picture->colourPlane.data, n)))
                archive.TellUnreadableTexture(frame.pictureId, n);
        } else if (Succeeded(texture->CreateBlank(device, static_cast<uint32_t>(picture->width),
                                                  static_cast<uint32_t>(picture->height)))) {
            // The alpha plane is used as a mask only when it holds data.
            const bool mask = picture->alphaPlane.size > 0;
            texture->BlitRgb24(picture->colourPlane.data, static_cast<size_t>(picture->colourPlane.size),
                               mask ? picture->alphaPlane.data : nullptr,
                               mask ? static_cast<size_t>(picture->alphaPlane.size) : 0,
                               static_cast<uint32_t>(picture->width), static_cast<uint32_t>(picture->height));
            texture->imageInfo.width = static_cast<uint32_t>(picture->width);
            texture->imageInfo.height = static_cast<uint32_t>(picture->height);
        }
        shown->textures[frame.pictureId] = std::move(texture);
    }
    // The quad is built on the first frame's texture. If that texture is absent, no quad is made,
    // WaitIconQuad stays null, and a later call tries again.
    const auto first = shown->textures.find(waitIcon->frames[0].pictureId);
    if (first == shown->textures.end() || !first->second->texture) return;
    auto quad = std::make_unique<RHWObj>();
    if (Failed(quad->CreateWithTexture(device, first->second.get()))) return;
    quad->SetMatrixCount(1);
    quad->currentInstance = quad->instances[0].get();
    quad->currentInstance->alpha = 1.f;
    const float d = withScene->cameraDistance;
    // The icon's depth is half the camera distance, the same depth the quad is fitted at.
    waitIcon->depth = d * 0.5f;
    quad->FitQuadToTexture(device, 0, d, d * 0.5f);
    withScene->AttachDefaultRenderStates(quad.get());
    withScene->AddObjectToLayer(quad.get(), D3DScene::kKindScreenQuad, kTextLayer);
    shown->drawable = std::move(quad);
}

void CTextWin::CreateGraphics(int32_t width, int32_t height, float depth)
{
    gfx::Device* device = scene ? scene->Device() : nullptr;
    if (!device) return;
    if (!textQuad) textQuad = std::make_unique<RHWObj>();
    if (!shownTexture) shownTexture = std::make_unique<TextureData>();
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);

    TextureData& shown = *shownTexture;
    // The shown texture is made in the default pool, while the drawing texture below is made in
    // system memory for CPU drawing.
    RemakeBlank(shown, device, w, h, false);

    RHWObj& quad = *textQuad;
    if (Succeeded(quad.CreateWithTexture(device, &shown))) {
        quad.SetMatrixCount(1);
        quad.currentInstance = quad.instances[0].get();
        quad.currentInstance->alpha = 1.f;
        quad.FitQuadToTexture(device, 0, scene->cameraDistance, depth);
        scene->AttachDefaultRenderStates(&quad);
        scene->AddObjectToLayer(&quad, D3DScene::kKindScreenQuad, kTextLayer);
    }
    // The wait icon quad, when it exists, is filed on the same layer as the text quad.
    if (RHWObj* icon = WaitIconQuad()) scene->AddObjectToLayer(icon, D3DScene::kKindScreenQuad, kTextLayer);

    if (!drawingTexture) drawingTexture = std::make_unique<TextureData>();
    RemakeBlank(*drawingTexture, device, w, h, true);
}

void CTextWin::TakeDownGraphics()
{
    // The quad is taken out of the scene before its graphics are released.
    if (textQuad && scene) scene->RemoveObject(textQuad.get(), D3DScene::kKindScreenQuad);
    ReleaseGraphics();
}

void CTextWin::FileScreenQuads()
{
    if (!scene) return;
    if (textQuad) scene->AddObjectToLayer(textQuad.get(), D3DScene::kKindScreenQuad, kTextLayer);
    if (RHWObj* icon = WaitIconQuad()) scene->AddObjectToLayer(icon, D3DScene::kKindScreenQuad, kTextLayer);
}

void CTextWin::PlaceScreenQuad(float depth)
{
    if (textQuad && textQuad->currentInstance) textQuad->currentInstance->SetPosition(0.f, 0.f, depth);
}

RHWObj* CTextWin::WaitIconQuad() const
{
    const auto* shown = waitIcon ? dynamic_cast<const AnimationQuad*>(waitIcon->display.get()) : nullptr;
    return shown ? shown->drawable.get() : nullptr;
}

void CTextWin::LoadWindowImages(LZW& archive, CDraw& compositor)
{
    // A mode other than -1 means the window images are already loaded. If the picture value
    // matches no branch below, the mode stays -1 and a later call tries again.
    if (windowPictureMode != -1) return;
    archive.LoadAnimation(archive.textWindowAnimation, 0, 0);
    const int32_t t = archive.textWindowPicture;
    const int32_t pictures = archive.TableSize('b');
    if (t == kButtonMaps) {
        for (size_t i = 0; i < buttonMaps.size(); ++i) {
            buttonMaps[i].Load(archive.mapImages[i]);
            if (buttonMaps[i].hitPictureEntry != -1) archive.LoadPictureEntry(buttonMaps[i]);
            buttonMaps[i].pageDownValue = 1;
        }
        windowPictureMode = 2;
    } else if (t < pictures) {
        LoadWindowPicture(archive);
    } else if (t < pictures + archive.TableSize('f')) {
        archive.textWindowPicture = t - pictures;
        LoadWindowPictureFromLayer(archive, compositor);
    }
}

void CTextWin::LoadWindowPictureFromLayer(LZW& archive, CDraw& compositor)
{
    LayerRecord* layer = compositor.Layer(archive.textWindowPicture);
    if (!layer) return;
    windowLayer = layer;
    // The image of frame 1 is placed at key point 1 of the layer, and that placement is counted.
    const int32_t picture = GetAnimationFrameImage(*layer, 1);
    const auto [x, y] = layer->SelectKeyPoint(1);
    if (!archive.LoadPicture(picture, x, y)) return;
    ++layer->placementCounts[picture];
    CPicture* loaded = archive.GetPicture(picture);
    if (!loaded) return;
    loaded->x = x;
    loaded->y = y;
    windowRect = plat::Rect{x, y, x + loaded->width, y + loaded->height};
    windowPictureMode = 1;
}

void CTextWin::LoadWindowPicture(LZW& archive)
{
    const int32_t t = archive.textWindowPicture;
    if (t == -1) return;
    // A picture already in the cache returns here without setting the mode, so the mode stays -1.
    if (const auto it = archive.pictureCache.find(t); it != archive.pictureCache.end() && it->second) return;
    if (!archive.LoadPicture(t, 0, 0)) return;
    CPicture* picture = archive.GetPicture(t);
    if (!picture) return;
    picture->id = t;
    picture->x = 0;
    // The picture is placed so that its bottom edge lies at setting H. With H of 480 and a height
    // of 120, y is 360.
    picture->y = archive.Setting(kSetH) - picture->height;
    archive.LoadAnimation(archive.textWindowAnimation, 0, 0);
    windowRect = plat::Rect{picture->x, picture->y, picture->x + picture->width, picture->y + picture->height};
    windowPictureMode = 0;
}
