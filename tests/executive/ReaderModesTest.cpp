// The reader's modes on their own: every mode's start changes the other
// parts only through the host, and every way the mode can end undoes all of
// it. The host here keeps the parts' state as a player would see it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "executive/ReaderModes.h"

namespace {

// Each override only records its effect in a flag or counter, so a test can read afterwards what
// the modes asked of the host; file music and the stream start out playing and two layers start on
// screen, so stopping and giving back can both be seen.
struct PartsHost final : ReaderModes::Host {
    // What the player meets.
    bool fastDisplay = false, skipInEffect = false, outputSuppressed = false;
    bool screenAside = false, fileMusic = true, stream = true;
    bool autoShown = false;
    int skippedChangesShown = 0, clickWaitsEnded = 0;
    // PutScreenAside moves these records out and PutScreenBack replaces them wholesale, so after a
    // skip this holds exactly what the modes handed back.
    std::vector<SkipRecord> onScreen{{2, 1, 0, 0}, {5, 3, 1, 0}};

    void SetFastDisplay(bool on) override { fastDisplay = on; }
    void SetSkipInEffect(bool on) override { skipInEffect = on; }
    void SetTextOutputSuppressed(bool on) override { outputSuppressed = on; }
    void EndClickWait() override { ++clickWaitsEnded; }
    void ShowSkippedChanges() override { ++skippedChangesShown; }
    // Returns the layers that were on screen and empties the screen; the caller is expected to
    // hand the copy back through PutScreenBack.
    std::vector<SkipRecord> PutScreenAside() override
    {
        screenAside = true;
        std::vector<SkipRecord> aside = onScreen;
        onScreen.clear();
        return aside;
    }
    void PutScreenBack(const std::vector<SkipRecord>& layers) override
    {
        screenAside = false;
        onScreen = layers;
    }
    // Reports whether file music was playing before stopping both kinds, so the end of a skip can
    // restart file music only if it had played.
    bool StopMusicForSkip() override
    {
        const bool played = fileMusic;
        fileMusic = stream = false;
        return played;
    }
    // The stream is always restarted, file music only when asked; a host whose file music was off
    // before the skip therefore keeps it off.
    void RestartMusicAfterSkip(bool file) override
    {
        stream = true;
        if (file) fileMusic = true;
    }
    void ShowAutoMode(bool on) override { autoShown = on; }

    // Nothing of a mode is left on the parts.
    std::string Left() const
    {
        std::string left;
        if (fastDisplay) left += "fast display, ";
        if (skipInEffect) left += "skip in effect, ";
        if (outputSuppressed) left += "output suppressed, ";
        if (screenAside) left += "screen put aside, ";
        if (!fileMusic) left += "file music stopped, ";
        if (!stream) left += "stream stopped, ";
        if (autoShown) left += "auto mode shown, ";
        return left;
    }
};

// Input is taken again and no skip goes on.
std::string StillSkipping(const ReaderModes& m)
{
    std::string left;
    if (m.Skipping()) left += "fast skip, ";
    if (m.ScriptedSkipRunning()) left += "scripted skip, ";
    if (m.Filtering()) left += "filtered skip, ";
    if (m.ScriptSkipAllowed()) left += "input turned away, ";
    return left;
}

using Step = std::function<void(ReaderModes&)>;
// One way a mode can end, applied to a running ReaderModes.
struct Way {
    const char* name;
    Step step;
    // A load or the title brings its own screen and music.
    bool ownScreenAndMusic = false;
};
// A mode with its start and every way the test ends it.
struct Mode {
    const char* name;
    Step start;
    std::vector<Way> ends;
};

// Runs every mode against each of its own ends on a fresh host, then checks that the host's parts
// and the modes' own skip state are both back to rest.
TEST(ReaderModes, EveryWayAModeEndsUndoesWhatItsStartDid)
{
    const Way load{"a load", [](ReaderModes& m) { m.EndFor(ReaderModes::End::Load); }, true};
    const Way title{"the title", [](ReaderModes& m) { m.EndFor(ReaderModes::End::Title); }, true};
    const Way endSkips{"the end-skips command", [](ReaderModes& m) { m.EndSkips(); }};
    const Way choice{"a choice", [](ReaderModes& m) { m.EndFor(ReaderModes::End::Choice); }};
    const Way scriptEnd{"the end of the script", [](ReaderModes& m) { m.EndFor(ReaderModes::End::ScriptEnd); }};
    // The first toggle switches auto mode on, which stops the fast skip; the second switches it
    // off again so the shown auto state is cleared and Left can come back empty.
    const Way autoMode{"auto mode switched on", [](ReaderModes& m) { m.ToggleAutoMode(), m.ToggleAutoMode(); }};
    // In the HoldSkipKey calls the first argument picks all text; StartFastSkip(true) starts from
    // read text, as the last part of the fast-skip test shows a false argument starting nothing.
    const Mode modes[] = {
        {"the fast skip over read text", [](ReaderModes& m) { m.StartFastSkip(true); },
         {{"a click", [](ReaderModes& m) { m.StopFastSkip(); }},
          {"an unread line", [](ReaderModes& m) { m.PassLine(false); }}, endSkips, autoMode, load, title}},
        {"the key held for all text", [](ReaderModes& m) { m.HoldSkipKey(true, false); },
         {{"the key let go", [](ReaderModes& m) { m.ReleaseSkipKey(); }}, load, title}},
        {"the skip to the next choice", [](ReaderModes& m) { m.StartSkipToChoice(); },
         {choice, endSkips, scriptEnd, load, title}},
        {"the skip to unread", [](ReaderModes& m) { m.StartSkipToUnread(); },
         {choice, endSkips, scriptEnd, load, title}},
        {"the filtered skip", [](ReaderModes& m) { m.StartFilteredSkip(); },
         {choice, {"its end command", [](ReaderModes& m) { m.EndFilteredSkip(); }}, scriptEnd, load, title}},
    };
    for (const Mode& mode : modes) {
        for (const Way& end : mode.ends) {
            // A new host and ReaderModes for each pair keep one pair's leftovers from showing up
            // in the next.
            PartsHost host;
            ReaderModes m(host);
            mode.start(m);
            // A read line passes while the mode runs.
            m.PassLine(true);
            end.step(m);
            // A scripted skip that has just ended still reports itself until it is settled, so
            // without this StillSkipping would flag skips that are already over.
            m.SettleFinishedSkips();
            std::string left = host.Left();
            // After a load or the title only the three display flags are compared; the screen, the
            // music and the auto buttons are left to what comes next.
            if (end.ownScreenAndMusic) {
                // What the loaded game or the title shows is theirs: what
                // belongs to the window's mode must go.
                left = std::string(host.fastDisplay ? "fast display, " : "") +
                       (host.skipInEffect ? "skip in effect, " : "") + (host.outputSuppressed ? "output suppressed, " : "");
            }
            // The message names the mode and the end, since one loop covers every pair.
            EXPECT_EQ(left, "") << mode.name << ", ended by " << end.name;
            EXPECT_EQ(StillSkipping(m), "") << mode.name << ", ended by " << end.name;
        }
    }
}

// The filtered skip suppresses text output and takes the layers off screen at its start; layer
// commands passed over during the skip edit the set that comes back at its end.
TEST(ReaderModes, TheFilteredSkipGivesBackTheLayersAndTheMusicItStopped)
{
    PartsHost host;
    ReaderModes modes(host);
    const std::vector<SkipRecord> before = host.onScreen;
    modes.StartFilteredSkip();
    EXPECT_TRUE(host.outputSuppressed);
    EXPECT_TRUE(host.onScreen.empty());
    // A layer command passed over during the skip changes what comes back.
    modes.RecordLayer(SkipRecord{5, 4, 2, 0});
    modes.ForgetLayer(2);
    modes.RecordLayer(SkipRecord{7, 1, 0, 0});
    modes.EndFor(ReaderModes::End::Choice);
    EXPECT_EQ(host.Left(), "");
    // ASSERT stops the test here, so the indexing below never runs past a shorter list.
    ASSERT_EQ(host.onScreen.size(), 2u);
    EXPECT_EQ(host.onScreen[0].layer, 5);
    EXPECT_EQ(host.onScreen[0].image, 4);
    EXPECT_EQ(host.onScreen[1].layer, 7);

    // Music that did not play is not started by the skip's end.
    PartsHost silent;
    // With file music off, StopMusicForSkip returns false, so the skip's end restarts only the
    // stream.
    silent.fileMusic = false;
    ReaderModes quiet(silent);
    quiet.StartFilteredSkip();
    quiet.EndFilteredSkip();
    EXPECT_FALSE(silent.fileMusic);
    EXPECT_TRUE(silent.stream);
}

// A scripted skip shows its skipped changes exactly once when it ends at a choice, and its counter
// moves from running to just ended to settled.
TEST(ReaderModes, ScriptedSkipsEndAtTheChoiceAndShowWhatTheyChangedOnce)
{
    PartsHost host;
    ReaderModes modes(host);
    modes.StartSkipToChoice();
    EXPECT_TRUE(modes.ScriptSkipAllowed()) << "input is turned away while it runs";
    modes.EndFor(ReaderModes::End::Choice);
    EXPECT_EQ(host.skippedChangesShown, 1);
    // After the end the counter reads 2; only SettleFinishedSkips brings it to 0 and lets input in
    // again.
    EXPECT_EQ(modes.SkipToChoice(), 2) << "just ended";
    modes.EndFor(ReaderModes::End::Choice);
    // While the skip is in its just-ended state, another choice end leaves the count of shows
    // unchanged.
    EXPECT_EQ(host.skippedChangesShown, 1) << "a second wait finishes nothing";
    modes.SettleFinishedSkips();
    EXPECT_EQ(modes.SkipToChoice(), 0);
    EXPECT_FALSE(modes.ScriptSkipAllowed());

    // A load ends a skip without showing a screen that is not there.
    modes.StartSkipToUnread();
    // The load clears the skip straight to 0 with no settle step, and the count of shows stays at
    // 1.
    modes.EndFor(ReaderModes::End::Load);
    EXPECT_EQ(host.skippedChangesShown, 1);
    EXPECT_EQ(modes.SkipToUnread(), 0);
}

// The fast skip passes read lines with fast display on; at an unread line it stops unless the
// unread setting or a key held for all text carries it on.
TEST(ReaderModes, TheFastSkipPassesReadLinesAndStopsAtUnreadOnesUnlessAKeyHoldsIt)
{
    struct Case {
        const char* name;
        std::function<void(ReaderModes&)> start;
        bool unreadAllowed;
        bool stopsAtUnread;
    };
    // unreadAllowed is the player's setting given before the start; stopsAtUnread is what the
    // unread line is expected to do.
    const Case cases[] = {
        {"read text only", [](ReaderModes& m) { m.StartFastSkip(true); }, false, true},
        {"all text by the setting", [](ReaderModes& m) { m.StartFastSkip(true); }, true, false},
        {"the key for all text", [](ReaderModes& m) { m.HoldSkipKey(true, true); }, false, false},
        {"the key for read text", [](ReaderModes& m) { m.HoldSkipKey(false, true); }, false, true},
    };
    for (const Case& c : cases) {
        PartsHost host;
        ReaderModes modes(host);
        modes.SetSkipUnreadAllowed(c.unreadAllowed);
        c.start(modes);
        ASSERT_TRUE(modes.Skipping()) << c.name;
        EXPECT_TRUE(host.skipInEffect) << c.name;
        modes.PassLine(true);
        EXPECT_TRUE(host.fastDisplay) << c.name;
        // Only the read-text start without the setting and the key for read text are expected to
        // stop here.
        modes.PassLine(false);
        EXPECT_EQ(!modes.Skipping(), c.stopsAtUnread) << c.name;
        if (c.stopsAtUnread) {
            EXPECT_EQ(host.Left(), "") << c.name << ": the page at the unread line waits";
        }
        // Called in every case, including those started without the key, and the player's setting
        // must come out unchanged.
        modes.ReleaseSkipKey();
        EXPECT_EQ(modes.SkipUnreadAllowed(), c.unreadAllowed) << c.name << ": the setting is the player's again";
    }
    // Unread text is not skipped into.
    PartsHost host;
    ReaderModes modes(host);
    // The false argument starts no skip and leaves the host untouched.
    modes.StartFastSkip(false);
    EXPECT_FALSE(modes.Skipping());
    EXPECT_EQ(host.Left(), "");
}

// Auto mode shows itself on every change, and a menu script can put it aside and bring it back; a
// load also brings it back but without showing it.
TEST(ReaderModes, AutoModeIsShownWhenItChangesAndComesBackAfterAMenuScript)
{
    PartsHost host;
    ReaderModes modes(host);
    // The fast skip is running when auto mode comes on, so the toggle has to stop it.
    modes.StartFastSkip(true);
    modes.ToggleAutoMode();
    EXPECT_TRUE(host.autoShown);
    EXPECT_FALSE(modes.Skipping()) << "auto mode and the fast skip do not go together";
    // Putting auto mode aside turns it off and sets its clock back to 0 from the 500 added here.
    modes.AddAutoClock(500);
    modes.PutAutoModeAside();
    EXPECT_FALSE(modes.AutoMode());
    EXPECT_EQ(modes.AutoClock(), 0);
    host.autoShown = false;  // the history drew the buttons meanwhile
    modes.BringAutoModeBack();
    EXPECT_TRUE(modes.AutoMode());
    EXPECT_TRUE(host.autoShown) << "the buttons show auto mode again as it goes on";
    modes.PutAutoModeAside();
    host.autoShown = false;
    // The load comes while auto mode is put aside, yet auto mode is on afterwards.
    modes.EndFor(ReaderModes::End::Load);
    EXPECT_TRUE(modes.AutoMode()) << "a load ends the menu script that put it aside";
    EXPECT_FALSE(host.autoShown) << "the loaded game draws its own buttons";
    // Switching auto mode off shows it as off, so Left finds nothing.
    modes.ToggleAutoMode();
    EXPECT_EQ(host.Left(), "") << "its end gives the caption and the buttons their look back";
    // Opcode 130 toggles from the kept value.
    modes.ToggleFromSaved();
    EXPECT_TRUE(modes.AutoMode());
}

} // namespace
