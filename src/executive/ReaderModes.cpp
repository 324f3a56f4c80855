#include "executive/ReaderModes.h"

#include <algorithm>

// --- The fast skip ----------------------------------------------------------

void ReaderModes::StartFastSkip(bool currentLineRead)
{
    if (!currentLineRead && !skipUnreadAllowed_) return;
    skipping_ = true;
    host_.SetSkipInEffect(true);
    host_.EndClickWait();
}

void ReaderModes::HoldSkipKey(bool passUnread, bool currentLineRead)
{
    // The key decides for itself whether unread text is passed, for as long
    // as it is held; the setting is the player's again when it is let go.
    if (!skipKeyDown_) keptSkipUnread_ = skipUnreadAllowed_;
    skipKeyDown_ = true;
    skipUnreadAllowed_ = passUnread;
    skipKeyHeld_ = passUnread;
    StartFastSkip(currentLineRead);
    skipUnreadAllowed_ = keptSkipUnread_;
}

void ReaderModes::ReleaseSkipKey()
{
    StopFastSkip();
    skipKeyHeld_ = false;
    // A key let go that was never seen going down changes no setting.
    if (skipKeyDown_) skipUnreadAllowed_ = keptSkipUnread_;
    skipKeyDown_ = false;
}

void ReaderModes::StopFastSkip()
{
    skipping_ = false;
    host_.SetSkipInEffect(false);
    // The page that was typed fast waits for its click again.
    host_.SetFastDisplay(false);
}

void ReaderModes::PassLine(bool read)
{
    if (!skipping_) return;
    if (read || skipUnreadAllowed_ || scriptSkipAllowed_) {
        host_.SetFastDisplay(true);
    } else if (!skipKeyHeld_) {
        StopFastSkip();
    }
}

// --- The skips a script asks for ----------------------------------------------

void ReaderModes::StartSkipToChoice()
{
    skipToChoice_ = 1;
    scriptSkipAllowed_ = true;
}

void ReaderModes::StartSkipToUnread()
{
    skipToUnread_ = 1;
    scriptSkipAllowed_ = true;
}

void ReaderModes::FinishSkip()
{
    host_.ShowSkippedChanges();
    skipToChoice_ = 2;
    skipToUnread_ = 2;
    scriptSkipAllowed_ = false;
}

void ReaderModes::SettleFinishedSkips()
{
    if (skipToChoice_ == 2) skipToChoice_ = 0;
    if (skipToUnread_ == 2) skipToUnread_ = 0;
}

void ReaderModes::EndSkips()
{
    StopFastSkip();
    if (ScriptedSkipRunning()) FinishSkip();
    skipToChoice_ = 0;
    skipToUnread_ = 0;
}

void ReaderModes::StartFilteredSkip()
{
    filtering_ = true;
    // Text lines pass without output until the choice: nothing could answer
    // a page's click wait while input is turned away.
    host_.SetTextOutputSuppressed(true);
    putAside_ = host_.PutScreenAside();
    fileMusicStopped_ = host_.StopMusicForSkip();
}

void ReaderModes::EndFilteredSkip()
{
    if (!filtering_) return;
    filtering_ = false;
    host_.SetTextOutputSuppressed(false);
    host_.RestartMusicAfterSkip(fileMusicStopped_);
    fileMusicStopped_ = false;
    const std::vector<SkipRecord> layers = std::move(putAside_);
    putAside_.clear();
    host_.PutScreenBack(layers);
}

void ReaderModes::RecordLayer(const SkipRecord& record)
{
    if (SkipRecord* r = RecordOfLayer(record.layer)) *r = record;
    else putAside_.push_back(record);
}

void ReaderModes::ForgetLayer(int32_t layer)
{
    putAside_.erase(std::remove_if(putAside_.begin(), putAside_.end(),
                                   [layer](const SkipRecord& r) { return r.layer == layer; }),
                    putAside_.end());
}

SkipRecord* ReaderModes::RecordOfLayer(int32_t layer)
{
    const auto it =
        std::find_if(putAside_.begin(), putAside_.end(), [layer](const SkipRecord& r) { return r.layer == layer; });
    return it == putAside_.end() ? nullptr : &*it;
}

// --- Auto mode ----------------------------------------------------------------

void ReaderModes::SetAutoMode(bool on)
{
    autoMode_ = on;
    savedAutoMode_ = on;
    // Reading alone and skipping do not go together.
    if (on) StopFastSkip();
    autoAside_ = false;
    autoClock_ = 0;
    host_.ShowAutoMode(on);
}

void ReaderModes::ToggleAutoMode() { SetAutoMode(!autoMode_); }

void ReaderModes::LoadAutoMode(bool on)
{
    autoMode_ = on;
    savedAutoMode_ = on;
}

void ReaderModes::ToggleFromSaved()
{
    autoMode_ = savedAutoMode_;
    ToggleAutoMode();
}

void ReaderModes::PutAutoModeAside()
{
    savedAutoMode_ = autoMode_;
    autoMode_ = false;
    autoAside_ = true;
    autoClock_ = 0;
}

void ReaderModes::BringAutoModeBack()
{
    const bool aside = autoAside_;
    TakeAutoModeBack();
    if (aside && autoMode_) host_.ShowAutoMode(true);
}

void ReaderModes::TakeAutoModeBack()
{
    if (!autoAside_) return;
    autoMode_ = savedAutoMode_;
    autoAside_ = false;
    autoClock_ = 0;
}

void ReaderModes::AddAutoClock(int32_t ms)
{
    autoClock_ = static_cast<int32_t>(static_cast<uint32_t>(autoClock_) + static_cast<uint32_t>(ms));
}

// --- Ends from outside ----------------------------------------------------------

void ReaderModes::EndFor(End end)
{
    switch (end) {
    case End::Choice:
        // The filtered skip ended when the choice opened.
        EndFilteredSkip();
        if (ScriptedSkipRunning()) FinishSkip();
        break;
    case End::ScriptEnd:
        // A skip that meets no choice before the story starts again would
        // run on for good with input turned away. The fast skip stops at
        // unread text by itself.
        EndFilteredSkip();
        if (ScriptedSkipRunning()) FinishSkip();
        break;
    case End::Load:
    case End::Title:
        // The loaded game or the title has its own screen and music:
        // nothing the skips put aside comes back.
        StopFastSkip();
        filtering_ = false;
        putAside_.clear();
        fileMusicStopped_ = false;
        host_.SetTextOutputSuppressed(false);
        skipToChoice_ = skipToUnread_ = 0;
        scriptSkipAllowed_ = false;
        // The flag only: the loaded game or the title draws its own buttons.
        TakeAutoModeBack();
        if (end == End::Title) noMoreChoices_ = false;
        break;
    }
}
