#pragma once
// The About dialog: title, version, notice, the button that opens the
// program's README and the save-data folder.

#include <string>
#include <vector>

namespace plat {
class Window;
}

class CPelwyneDlg {
public:
    // Runs the dialog modally on the owner; the caption is the game title.
    int DoModal(plat::Window* owner, const std::string& captionUtf8);
    // Opens the README and ends the dialog.
    void OnClickLink();

    std::string savePath;
};

// What the link button opens: the README the build puts beside the program.
std::string AboutLinkTarget();

// Creates every folder of the path; non-zero when the last one was created
// now.
int CreateDirectoryPath(const std::string& path);

// Where installed programs live: /usr, /opt, /snap.
std::vector<std::string> DefaultSystemProgramFolders();

// The save-data folder: the game folder when it lies outside the system's
// program folders and is writable; otherwise $XDG_DATA_HOME/ostrevane/<game
// folder name>.
std::string ChooseSaveFolder(const std::string& programFolder, const std::string& dataHome);
// The same with the list of system program folders given.
std::string ChooseSaveFolder(const std::string& programFolder, const std::string& dataHome,
                             const std::vector<std::string>& systemFolders);
