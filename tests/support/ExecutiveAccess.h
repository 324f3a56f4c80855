/*
 * Lets tests reach the private state of the executive and of the reader modes through nested
 * TestAccess structs, which MainExecutive and ReaderModes must declare. MainExecutive::TestAccess
 * returns mutable references to the executive's state members and exposes the private
 * CaptureRecord and ApplyRecord, so a test can snapshot an executive and restore it.
 * ReaderModes::TestAccess only writes four mode members and reads two others. The executive_access
 * namespace wraps the executive accessors as free functions and aliases the reader-mode accessor
 * as Modes.
 */
#pragma once
// The executive's private state for tests that set it up or look at it
// directly; the program itself goes through the executive's operations.

#include "executive/MainExecutive.h"

struct MainExecutive::TestAccess {
    static ScriptPosition& Position(MainExecutive& e) { return e.position; }
    static PageWaits& Waits(MainExecutive& e) { return e.waits; }
    static SuspendedChoice& Suspended(MainExecutive& e) { return e.suspendedChoice; }
    static PlayerSettings& Settings(MainExecutive& e) { return e.playerSettings; }
    static ScriptVariables& Variables(MainExecutive& e) { return e.scriptVariables; }
    static CallList& Calls(MainExecutive& e) { return e.calls; }
    static SaveState& Saving(MainExecutive& e) { return e.saving; }
    static ReadMarks& Reads(MainExecutive& e) { return e.readMarks; }
    static InputJumps& Jumps(MainExecutive& e) { return e.jumps; }
    static ClickableMapState& Clickables(MainExecutive& e) { return e.clickables; }
    static ScreenMotions& Motions(MainExecutive& e) { return e.motions; }
    static MenuScriptState& MenuScript(MainExecutive& e) { return e.menuScript; }
    static ScriptMachine& Machine(MainExecutive& e) { return e.machine; }
    static PageTextState& PageText(MainExecutive& e) { return e.pageText; }
    static PictureStores& Stores(MainExecutive& e) { return e.pictureStores; }
    // Returns the captured ExecutiveRecord by value, so later changes to the executive do not
    // alter the test's record.
    static ExecutiveRecord Record(const MainExecutive& e) { return e.CaptureRecord(); }
    // Pairing this with Record lets a test round-trip the state, or push a record it built into an
    // existing executive.
    static void ApplyRecord(MainExecutive& e, const ExecutiveRecord& r) { e.ApplyRecord(r); }
};

// Writes the skipping, skip-to-choice, skip-to-unread and filtering members directly and reads the
// held skip key and the put-aside list; no other member of ReaderModes is touched.
struct ReaderModes::TestAccess {
    static void SetSkipping(ReaderModes& m, bool on) { m.skipping_ = on; }
    static void SetSkipToChoice(ReaderModes& m, int32_t v) { m.skipToChoice_ = v; }
    static void SetSkipToUnread(ReaderModes& m, int32_t v) { m.skipToUnread_ = v; }
    static void SetFiltering(ReaderModes& m, bool on) { m.filtering_ = on; }
    static bool SkipKeyHeld(const ReaderModes& m) { return m.skipKeyHeld_; }
    // A const reference into m, valid only as long as m lives and reflecting later changes to it.
    static const std::vector<SkipRecord>& PutAside(const ReaderModes& m) { return m.putAside_; }
};

namespace executive_access {

// Record and ApplyRecord get no wrapper here and are called through MainExecutive::TestAccess;
// reader modes are used through the alias, as in Modes::SetSkipping(m, true).
inline ScriptPosition& PositionOf(MainExecutive& e) { return MainExecutive::TestAccess::Position(e); }
inline PageWaits& WaitsOf(MainExecutive& e) { return MainExecutive::TestAccess::Waits(e); }
inline SuspendedChoice& SuspendedChoiceOf(MainExecutive& e) { return MainExecutive::TestAccess::Suspended(e); }
inline PlayerSettings& PlayerSettingsOf(MainExecutive& e) { return MainExecutive::TestAccess::Settings(e); }
inline ScriptVariables& VariablesOf(MainExecutive& e) { return MainExecutive::TestAccess::Variables(e); }
inline CallList& CallListOf(MainExecutive& e) { return MainExecutive::TestAccess::Calls(e); }
inline SaveState& SaveStateOf(MainExecutive& e) { return MainExecutive::TestAccess::Saving(e); }
inline ReadMarks& ReadMarksOf(MainExecutive& e) { return MainExecutive::TestAccess::Reads(e); }
inline InputJumps& JumpsOf(MainExecutive& e) { return MainExecutive::TestAccess::Jumps(e); }
inline ClickableMapState& ClickablesOf(MainExecutive& e) { return MainExecutive::TestAccess::Clickables(e); }
inline ScreenMotions& MotionsOf(MainExecutive& e) { return MainExecutive::TestAccess::Motions(e); }
inline MenuScriptState& MenuScriptOf(MainExecutive& e) { return MainExecutive::TestAccess::MenuScript(e); }
inline ScriptMachine& MachineOf(MainExecutive& e) { return MainExecutive::TestAccess::Machine(e); }
inline PageTextState& PageTextOf(MainExecutive& e) { return MainExecutive::TestAccess::PageText(e); }
inline PictureStores& PictureStoresOf(MainExecutive& e) { return MainExecutive::TestAccess::Stores(e); }
using Modes = ReaderModes::TestAccess;

} // namespace executive_access
