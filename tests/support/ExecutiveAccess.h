#pragma once
// The executive's private state for tests that set it up or look at it
// directly; the program itself goes through the executive's operations.

#include "executive/MainExecutive.h"

struct MainExecutive::TestAccess {
    static ScriptPosition& Position(MainExecutive& e) { return e.position; }
};

namespace executive_access {

inline ScriptPosition& PositionOf(MainExecutive& e) { return MainExecutive::TestAccess::Position(e); }

} // namespace executive_access
