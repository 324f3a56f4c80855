#pragma once
// A small game that the path tests play from start to end: a title page,
// read pages with a voice, file music, every kind of choice (a text choice
// storing its answer and one jumping, the popup with and without a result
// variable, the picture strip, a selection page and its marked form), and a
// message window with buttons for saving, loading, quick saving and
// loading, each skip and the two screens. Everything here is fixed, so that
// two plays that reach the same point show the same screen.

#include <array>
#include <cstdint>
#include <string>

#include "support/ArchiveWriter.h"
#include "support/ScriptWriter.h"

namespace path_game {

// The game variables the choices answer into.
constexpr int32_t kFirstAnswer = 10;   // the text choice: 1 or 2
constexpr int32_t kPopupAnswer = 11;   // the popup (42): 1 or 2
constexpr int32_t kStripAnswer = 12;   // the picture strip (136): 1 or 2
constexpr int32_t kPageAnswer = 13;    // the selection pages (28, 36)
constexpr int32_t kJumpAnswer = 14;    // set by the line the jump choice (23) lands on
constexpr int32_t kPlainPopupAnswer = 15;  // the popup without its own variable (93, 129)
constexpr int32_t kSavedVariable = 20, kLoadedVariable = 21;

// The window buttons, left to right, and the scripts they enter.
enum Button : int32_t {
    kSave,
    kLoad,
    kQuickSave,
    kQuickLoad,
    kSkipToUnread,     // asks, then skips to the next unread page or choice
    kSkipToChoice,     // asks, then skips to the next choice
    kSkipFiltered,     // asks, then skips to the next choice with the command filter
    kHistory,
    kSettings,
    kButtonCount,
};
// The centre of a button on the 1024 x 768 screen.
std::array<int32_t, 2> ButtonCentre(Button b);

// The selection pages (entries of table 'e'): the story's, whose two
// buttons answer 1 and 2, and one for other stories whose first button
// saves quickly (a snapshot point entering the quick save's script) and
// whose second answers 1.
enum SelectionPage : int32_t { kAnswerPage, kQuickSavePage };
// The centre of a selection page's button (0 the upper, 1 the lower).
std::array<int32_t, 2> PageButtonCentre(int32_t button);

// The places where the story waits, in the order it reaches them. Each page
// is one message followed by a click wait; the choices wait for an answer.
enum Stop : int32_t {
    kTitle,
    kPage1,        // spoken (voice 0)
    kPage2,
    kPage3,        // the page before the first choice
    kTextChoice,   // kind 1, into kFirstAnswer
    kAfterText,    // the answer's own page
    kPage4,
    kPopupChoice,  // kind 3, opcode 42
    kPage5,
    kPlainPopup,   // kind 3, opcode 93
    kPage6,
    kStripChoice,  // kind 4, opcode 136
    kPage7,
    kJumpChoice,   // kind 2, opcode 23: the answer is the line to go on at
    kAfterJump,
    kSelectionPage,  // opcode 28
    kPage8,
    kMarkedPage,   // opcode 36: only the marked (second) button answers
    kPage9,
    kVariablePopup,  // kind 3, opcode 129
    kLastPage,     // then the story returns to the title (74)
    kStopCount,
};

// The stop waits for a choice (not for a click on a page).
bool IsChoice(Stop s);

// The text of a page stop as the window holds it (UTF-8).
std::string PageText(Stop s);

// Writes the game into the folder.
void Write(const std::string& folder);
// Writes the game with another story as script 0: the same pictures,
// layers, window buttons and selection pages. The message window takes
// `firstLayout` (the title setting "GM:") until a script chooses one; -1 is
// a title that names none.
void Write(const std::string& folder, const support::ScriptWriter& story, int32_t firstLayout = 0);

}  // namespace path_game
