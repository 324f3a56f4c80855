#pragma once
// The reader's modes: the fast skip over read text (a held key, the menu or
// a script), the skips a script asks for — to the next choice, to the next
// unread page or choice, and to the next choice with most commands passed
// over — and auto mode. Each changes what other parts do: the message
// window types at once and passes its click waits, text is not output,
// input is turned away, the music is stopped, the layers on screen are put
// aside, the window's caption and its buttons show auto mode. They have one
// owner, so that a mode's end undoes all its start did, whichever way it
// ends: its own end, a choice, a load, the title, the end of the script, the
// key let go.
//
// The owner keeps the modes' state and decides; what is done to the other
// parts goes through the Host, which the executive is.

#include <cstdint>
#include <vector>

// What the filtered skip to a choice records of a layer it put aside or that
// a passed layer command changed: the state to show it in at the choice.
struct SkipRecord {
    int32_t layer = 0;
    int32_t image = 0;
    int32_t key = 0;
    int32_t colourMode = 0;
};

class ReaderModes {
public:
    // The parts the modes change, as operations.
    class Host {
    public:
        virtual ~Host() = default;
        // The message window passes its click waits and types each line at
        // once (the fast skip over a line it may pass).
        virtual void SetFastDisplay(bool on) = 0;
        // A fast skip is in effect: voices are not played, the click-wait
        // icon is the skip's.
        virtual void SetSkipInEffect(bool on) = 0;
        // Text lines pass without output.
        virtual void SetTextOutputSuppressed(bool on) = 0;
        // The page's click wait ends (its icon stops).
        virtual void EndClickWait() = 0;
        // The end of a skip to a choice or to unread: what the skip changed
        // is shown with a plain transition, the message window set up again
        // (or hidden), and the file player's remembered music started.
        virtual void ShowSkippedChanges() = 0;
        // The start of the filtered skip: the page's click wait dropped, the
        // message window's map taken down with its page pushed to the
        // history, and every layer on screen hidden under a captured screen;
        // what comes back at the choice is returned.
        virtual std::vector<SkipRecord> PutScreenAside() = 0;
        // Its end: those layers shown again, the page the skip passed ended,
        // the window's map shown, a plain transition.
        virtual void PutScreenBack(const std::vector<SkipRecord>& layers) = 0;
        // The music stopped for the filtered skip; whether file music played.
        virtual bool StopMusicForSkip() = 0;
        // The music it stopped started again (the stream always, the file
        // player's track when it played).
        virtual void RestartMusicAfterSkip(bool fileMusic) = 0;
        // Auto mode shown or not: the caption's mark and the window buttons'
        // looks.
        virtual void ShowAutoMode(bool on) = 0;
    };

    // Where a running mode is ended from outside.
    enum class End {
        // A choice waits (every kind, and a selection page).
        Choice,
        // A game was loaded: the screen and the music are the loaded game's.
        Load,
        // The return to the title: the title decides screen and music.
        Title,
        // The script ran out and starts again from the first script.
        ScriptEnd,
    };

    explicit ReaderModes(Host& host) : host_(host) {}
    ReaderModes(const ReaderModes&) = delete;
    ReaderModes& operator=(const ReaderModes&) = delete;

    // --- The fast skip ------------------------------------------------------
    bool Skipping() const { return skipping_; }
    // Starts when the current line was read, or when unread text may be
    // passed.
    void StartFastSkip(bool currentLineRead);
    // A skip key held down: passing unread text too, or read text only.
    void HoldSkipKey(bool passUnread, bool currentLineRead);
    void ReleaseSkipKey();
    void StopFastSkip();
    // A line begins: a running fast skip passes it when it was read (or
    // may pass it anyway), and otherwise stops unless a key holds it.
    void PassLine(bool read);
    // The player's setting: the fast skip passes unread text too.
    bool SkipUnreadAllowed() const { return skipUnreadAllowed_; }
    void SetSkipUnreadAllowed(bool on) { skipUnreadAllowed_ = on; }

    // --- The skips a script asks for ----------------------------------------
    // A script lets every line count as read and turns input away.
    bool ScriptSkipAllowed() const { return scriptSkipAllowed_; }
    void AllowScriptSkip(bool on) { scriptSkipAllowed_ = on; }
    // The script has said that no choice follows.
    bool NoMoreChoices() const { return noMoreChoices_; }
    void SetNoMoreChoices(bool on) { noMoreChoices_ = on; }

    // The skip to the next choice and the skip to unread: 0 off, 1 running,
    // 2 just ended (the tick's next script step sets 0).
    int32_t SkipToChoice() const { return skipToChoice_; }
    int32_t SkipToUnread() const { return skipToUnread_; }
    // Either of them running or just ended.
    bool ScriptedSkip() const { return skipToChoice_ != 0 || skipToUnread_ != 0; }
    // Either of them running.
    bool ScriptedSkipRunning() const { return skipToChoice_ == 1 || skipToUnread_ == 1; }
    void StartSkipToChoice();
    void StartSkipToUnread();
    // Their end: the changes shown, both at 2.
    void FinishSkip();
    // The tick's step after an end: both back to 0.
    void SettleFinishedSkips();
    // Every skip ends (the end-skips command).
    void EndSkips();

    // The filtered skip to the next choice.
    bool Filtering() const { return filtering_; }
    void StartFilteredSkip();
    // Its end at a choice (or by its command): what it put aside comes back.
    void EndFilteredSkip();
    // The screen reset while it runs: the layers it put aside stay away.
    void ForgetPutAsideLayers() { putAside_.clear(); }
    // A layer command passed over while it runs: the layer's state to show
    // at the choice, or none.
    void RecordLayer(const SkipRecord& record);
    void ForgetLayer(int32_t layer);
    SkipRecord* RecordOfLayer(int32_t layer);

    // --- Auto mode ----------------------------------------------------------
    bool AutoMode() const { return autoMode_; }
    void ToggleAutoMode();
    // The setting's value, shown.
    void SetAutoMode(bool on);
    // The stored setting, before anything is shown.
    void LoadAutoMode(bool on);
    // The auto mode kept for when a menu script returns.
    bool SavedAutoMode() const { return savedAutoMode_; }
    // Opcode 130: auto mode taken from its kept value, then toggled.
    void ToggleFromSaved();
    // A menu script puts auto mode aside; its return gives it back.
    void PutAutoModeAside();
    bool AutoModeAside() const { return autoAside_; }
    // Gives it back and shows it again on the buttons, which what ran
    // meanwhile (the history, a menu script) drew without it.
    void BringAutoModeBack();
    // Milliseconds counted towards the next page of auto mode.
    int32_t AutoClock() const { return autoClock_; }
    void AddAutoClock(int32_t ms);
    void ResetAutoClock() { autoClock_ = 0; }

    // --- Ends from outside ----------------------------------------------------
    void EndFor(End end);

    // Tests set up and look at the state through this; the program does not.
    struct TestAccess;
    friend struct TestAccess;

private:
    // BringAutoModeBack without drawing the buttons.
    void TakeAutoModeBack();
    Host& host_;

    bool skipping_ = false;
    // A key that passes unread text is held; a skip key is down.
    bool skipKeyHeld_ = false;
    bool skipKeyDown_ = false;
    bool skipUnreadAllowed_ = false;
    // The setting while a skip key overrides it.
    bool keptSkipUnread_ = false;

    bool scriptSkipAllowed_ = false;
    bool noMoreChoices_ = false;
    int32_t skipToChoice_ = 0;
    int32_t skipToUnread_ = 0;

    bool filtering_ = false;
    std::vector<SkipRecord> putAside_;
    bool fileMusicStopped_ = false;

    bool autoMode_ = false;
    bool savedAutoMode_ = false;
    bool autoAside_ = false;
    int32_t autoClock_ = 0;
};
