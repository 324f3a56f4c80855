#pragma once
// A list dialog with one report-style list. The executive keeps one; the
// game never opens it.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Window;
}

class CValueDialog {
public:
    // Runs the dialog modally with the lines in its list; -1 when no dialog
    // can be shown.
    int32_t DoModal(plat::Window* owner);

    std::vector<std::string> lines;  // UTF-8
};
