/*
 * Runs the settings dialog modally over four pages whose models live on DoModal's stack and are
 * reached through pages_ only while it runs. The top model's init handler hands each page to its
 * settings object, shows the remembered tab and adds the pages, and selecting a tab switches which
 * page is visible. OK reads the page controls back into the public fields, while Cancel only
 * negates the sound fields again. Both store the result and the tab shown, for the next run.
 */
#include "ui/TabDialog.h"

#include "platform/dialog/Dialog.h"

namespace {

constexpr int32_t kTabControl = 1022;
// Where the pages lie in the dialog, in pixels.
constexpr int32_t kPageX = 20, kPageY = 40;

const char* const kPageTemplates[4] = {"dialog155.txt", "dialog159.txt", "dialog169.txt", "dialog250.txt"};

} // namespace

int32_t TabDialog::DoModal(plat::Window* owner)
{
    plat::DialogHost* host = plat::CurrentDialogHost();
    const plat::DialogTemplate dialog = plat::LoadDialogTemplate("dialog158.txt");
    // Returns -1 when there is no host or the template did not load (id 0), and leaves owner_
    // unchanged in that case.
    if (!host || dialog.id == 0) return -1;
    owner_ = owner;
    plat::DialogTemplate pageTemplates[4];
    for (int i = 0; i < 4; ++i) pageTemplates[i] = plat::LoadDialogTemplate(kPageTemplates[i]);
    plat::DialogModel top, pages[4];
    // pages_ points at these locals, so it is valid only until RunModal returns.
    for (int i = 0; i < 4; ++i) pages_[i] = &pages[i];
    // The handler captures the local templates and models by reference, and these live until
    // DoModal returns.
    top.onInit = [&](plat::DialogModel& m) {
        OnInitDialog(m);
        for (int i = 0; i < 4; ++i) m.AddPage(pageTemplates[i], pages[i], kPageX, kPageY);
    };
    top.OnSelect(kTabControl, [this](plat::DialogModel& m) { OnSelChangeTab(m); });
    top.OnClick(kOk, [this](plat::DialogModel& m) { OnOk(m); });
    top.OnClick(kCancel, [this](plat::DialogModel& m) { OnCancel(m); });
    // The page templates are attached here: each page is made as the dialog
    // starts, before it shows.
    for (int i = 0; i < 4; ++i) pages[i].Attach(pageTemplates[i]);
    const int32_t r = host->RunModal(owner, dialog, top);
    // pages_ is cleared and the sample unbound because the page models go away with this frame.
    for (auto*& p : pages_) p = nullptr;
    text.sample.Bind(nullptr, -1);
    return r;
}

void TabDialog::OnInitDialog(plat::DialogModel& model)
{
    model.SetItems(kTabControl, {"サウンド", "テキスト", "キー設定と表示", "画像出力設定"});
    volume.Attach(*pages_[kSoundTab]);
    text.Attach(*pages_[kTextTab], owner_);
    draw.Attach(*pages_[kKeysTab]);
    output.Attach(*pages_[kOutputTab]);
    // A tab outside 0 to 3, say 7, falls back to the sound tab.
    if (currentTab < kSoundTab || currentTab > kOutputTab) currentTab = kSoundTab;
    ShowPage(currentTab);
    model.SetValue(kTabControl, currentTab);
}

void TabDialog::ShowPage(int32_t tab)
{
    // pages_ is null between runs, so this then does nothing; a tab outside 0 to 3 hides every
    // page.
    for (int32_t i = 0; i < 4; ++i)
        if (pages_[i]) pages_[i]->SetVisible(i == tab);
}

void TabDialog::OnSelChangeTab(plat::DialogModel& model) { ShowPage(model.Value(kTabControl)); }

void TabDialog::OnOk(plat::DialogModel& model)
{
    const plat::DialogModel& sound = *pages_[kSoundTab];
    // Trackbar positions are negated into volumes, so a position of 3000 stores -3000.
    volume.bgmPosition = -sound.Value(1009);
    volume.voicePosition = -sound.Value(1011);
    volume.sePosition = -sound.Value(1010);
    volume.bgVoicePosition = -sound.Value(1057);
    const plat::DialogModel& textPage = *pages_[kTextTab];
    text.textSpeed = textPage.Value(1009);
    text.autoModeDelay = textPage.Value(1010);
    text.fonts = {textPage.Value(1027), textPage.Value(1042), textPage.Value(1043)};
    draw.transparency = pages_[kKeysTab]->Value(1009);
    // A negative filterIndex is kept as it was and is not read from the page.
    if (output.filterIndex >= 0) output.filterIndex = pages_[kOutputTab]->Value(1043);
    result = kOk;
    currentTab = model.Value(kTabControl);
    model.End(kOk);
}

void TabDialog::OnCancel(plat::DialogModel& model)
{
    // The preview keeps positions in the four fields: all of them become
    // volumes again, as after OK.
    volume.bgmPosition = -volume.bgmPosition;
    volume.voicePosition = -volume.voicePosition;
    volume.sePosition = -volume.sePosition;
    volume.bgVoicePosition = -volume.bgVoicePosition;
    result = kCancel;
    currentTab = model.Value(kTabControl);
    model.End(kCancel);
}
