#pragma once
// The key help: the keyboard shortcuts and what they do, in two columns.

#include <cstdint>

namespace plat {
class Window;
}

class helpkey {
public:
    // Runs the help modally; -1 when no dialog can be shown.
    int32_t DoModal(plat::Window* owner);
};
