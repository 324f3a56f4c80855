/*
 * Binds the picture output page to a dialog model and keeps the page's fields in step with its
 * controls. Attach registers click handlers for the two checkboxes and the three scaling radios,
 * then runs OnInitDialog. OnInitDialog fills the controls from the fields: the refresh-rate combo,
 * the best-resolution label, and either the filter combo or an error text built from filterIndex
 * and the scene's device strings. Each later click goes to OnCommand, which flips or sets the
 * matching field and enables or disables the combos. The model is only written here, never read
 * back, so the fields are the page's result.
 */
#include "ui/DXorGDIDlog.h"

#include <cstdio>

#include "graphics/render/D3DScene.h"
#include "platform/dialog/Dialog.h"

namespace {

// The page's control identifiers; every handler registration and SetValue, SetText or Enable call
// addresses a control only by one of these.
enum Control : int32_t {
    kNoEffectsCheck = 1013,
    kFullscreenCheck = 1014,
    kRefreshCombo = 1027,
    kFilterCombo = 1043,
    kInfoText = 1039,
    kBestResolutionText = 1040,
    kAdjustDisplayRadio = 1082,
    kSoftwareScaleRadio = 1083,
    kDirect3DScaleRadio = 1087,
};

// What the filter index holds when the renderer could not be used.
constexpr int32_t kTooLittleVideoMemory = -1;
// -1, -2 and -10 get their own fixed texts in OnInitDialog; any other negative filterIndex is
// looked up as a renderer result code by ErrorLine.
constexpr int32_t kSetUpFailed = -2;
constexpr int32_t kLibraryMissing = -10;

// The line of a renderer error.
const char* ErrorLine(int32_t result)
{
    // An unknown result gives an empty line, so the info text then shows only the device line.
    switch (result) {
    case D3DERR_NOTAVAILABLE: return "このハードウェアはサポートされていません。\r\n";
    case E_OUTOFMEMORY: return "Direct3D が呼び出しを完了するための十分なメモリを割り当てることができませんでした。\r\n";
    case D3DERR_OUTOFVIDEOMEMORY: return "このハードウェアにはDirect3D が処理を行うのに十分なビデオメモリがありません。\r\n";
    // An invalid call and invalid data both produce the same filter-creation message.
    case gfx::D3DERR_INVALIDCALL:
    case D3DXERR_INVALIDDATA: return "フィルタの生成に失敗しました。\r\n";
    default: return "";
    }
}

} // namespace

void DXorGDIDlog::Attach(plat::DialogModel& model)
{
    // The combo boxes get no click handler here, so only the checkboxes and radios reach
    // OnCommand.
    for (int32_t id : {kNoEffectsCheck, kFullscreenCheck, kAdjustDisplayRadio, kSoftwareScaleRadio, kDirect3DScaleRadio})
        model.OnClick(id, [this, id](plat::DialogModel& m) { OnCommand(m, id); });
    // Runs after the handlers are registered; it may change scalingMode, and the radios then show
    // the adjusted mode.
    OnInitDialog(model);
}

void DXorGDIDlog::OnInitDialog(plat::DialogModel& model)
{
    model.SetValue(kNoEffectsCheck, noEffects ? 1 : 0);
    model.SetValue(kFullscreenCheck, fullscreen ? 1 : 0);

    // Item 0 is a fixed first entry, and a second fixed entry follows only when no rates were
    // detected, so refreshRateIndex indexes this whole list: rates {60, 75} give three items,
    // "60Hz" at index 1.
    std::vector<std::string> rates{"既定値"};
    if (refreshRates.empty()) rates.emplace_back("強制的に60Hz");
    // Holds both the rate lines and the resolution line; snprintf truncates anything longer.
    char line[96];
    for (int32_t hz : refreshRates) {
        std::snprintf(line, sizeof line, "%dHz", hz);
        rates.emplace_back(line);
    }
    model.SetItems(kRefreshCombo, rates);
    model.SetValue(kRefreshCombo, refreshRateIndex);
    std::snprintf(line, sizeof line, "(検出された最適な解像度 %dx%d)", bestWidth, bestHeight);
    model.SetText(kBestResolutionText, line);

    // The device's line: its maker, then " : " and the adapter's
    // description, driver and version, on one line.
    std::string device = scene ? scene->vendorText + scene->adapterText : std::string();
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    // The trailing newlines and spaces were stripped first, so the device line ends in exactly one
    // CRLF before the text that follows.
    device += "\r\n";
    std::string text;
    // A negative filterIndex means Direct3D scaling is unavailable: its radio and the filter combo
    // are disabled, and a stored mode 2 falls back to mode 0.
    if (filterIndex < 0) {
        model.Enable(kDirect3DScaleRadio, false);
        model.Enable(kFilterCombo, false);
        if (scalingMode == 2) scalingMode = 0;
        switch (filterIndex) {
        case kTooLittleVideoMemory:
            text = device + "このハードウェアではテクスチャ生成に必要なビデオメモリ領域を確保できません。\r\n";
            break;
        // These two texts leave out the device line.
        case kSetUpFailed: text = "Direct3D9の初期化に失敗しました。\r\n"; break;
        case kLibraryMissing:
            text = "Direct3D9の起動または\"D3DX9_43.dll\"の取得に失敗しました。\r\n"
                   "Direct3D9テクスチャフィルタリング機能が使用できません。\r\n"
                   "DirectX 9 がインストールされていない場合\r\n"
                   "DirectX エンド ユーザー ランタイム Web インストーラ\r\n"
                   "の最新版をダウンロードしてインストールしてください。\r\n";
            break;
        default: text = device + ErrorLine(filterIndex); break;
        }
    } else {
        // Without a scene no capability bit is set, so every filter shows NO and the combo gets no
        // items.
        const uint32_t caps = scene ? scene->caps.textureFilterCaps : 0;
        struct Filter {
            const char* label;
            uint32_t cap;
            const char* item;
        } filters[] = {{"ポイントサンプリング", gfx::FILTERCAPS_MAGFPOINT, "ポイントサンプリング(標準フィルタ)"},
                       {"バイリニア補間", gfx::FILTERCAPS_MAGFLINEAR, "バイリニア補間フィルタリング"},
                       {"異方性フィルタリング", gfx::FILTERCAPS_MAGFANISOTROPIC, "異方性テクスチャー フィルタリング"},
                       {"ガウスフィルタリング", gfx::FILTERCAPS_MAGFGAUSSIANQUAD, "ガウス フィルタリング"}};
        text = device + "ハードウェアによるテクスチャフィルタリングサポート\r\n";
        std::vector<std::string> items;
        // Each filter adds a YES/NO line to the info text, but only supported filters become combo
        // items, so the combo index counts supported filters only: with point and linear
        // supported, filterIndex 1 selects bilinear.
        for (const Filter& f : filters) {
            const bool supported = (caps & f.cap) != 0;
            text += std::string(f.label) + "\t" + (supported ? "YES\r\n" : "NO\r\n");
            if (supported) items.emplace_back(f.item);
        }
        model.SetItems(kFilterCombo, items);
        model.SetValue(kFilterCombo, filterIndex);
    }
    // deviceText keeps a copy of exactly what the info box shows.
    deviceText = text;
    model.SetText(kInfoText, text);

    const int32_t radios[] = {kAdjustDisplayRadio, kSoftwareScaleRadio, kDirect3DScaleRadio};
    // An out-of-range scalingMode leaves the radios and the refresh combo as they are.
    if (scalingMode >= 0 && scalingMode <= 2) {
        for (int32_t k = 0; k < 3; ++k) model.SetValue(radios[k], k == scalingMode ? 1 : 0);
        // The refresh combo is enabled only in mode 0, matching OnCommand.
        model.Enable(kRefreshCombo, scalingMode == 0);
    }
}

// The checkboxes toggle their fields without reading the control, so the fields stay right only
// while each click reaches here exactly once.
void DXorGDIDlog::OnCommand(plat::DialogModel& model, int32_t id)
{
    switch (id) {
    case kNoEffectsCheck: noEffects = noEffects ? 0 : 1; break;
    case kFullscreenCheck: fullscreen = fullscreen ? 0 : 1; break;
    case kAdjustDisplayRadio:
        scalingMode = 0;
        model.Enable(kFilterCombo, false);
        model.Enable(kRefreshCombo, true);
        break;
    case kSoftwareScaleRadio:
        scalingMode = 1;
        model.Enable(kFilterCombo, false);
        model.Enable(kRefreshCombo, false);
        break;
    // Leaves the filter combo's enabled state alone and sets direct3DScalingChosen, which nothing
    // in this class clears.
    case kDirect3DScaleRadio:
        scalingMode = 2;
        model.Enable(kRefreshCombo, false);
        direct3DScalingChosen = 1;
        break;
    default: break;
    }
}
