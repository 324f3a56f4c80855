/*
 * Shows the About dialog from a text template, and chooses and creates the save-data folder.
 * DoModal fills in the caption and the build number, puts savePath in the path field and hooks the
 * link button to OnClickLink. ChooseSaveFolder uses UnderFolder against the system program folders
 * to choose between the game folder and a folder below the data home.
 */
#include "app/CPelwyneDlg.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/dialog/Dialog.h"
#include "platform/sys/Files.h"
#include "platform/sys/Resources.h"
#include "platform/window/Window.h"

std::string AboutLinkTarget() { return plat::sys::JoinPath(plat::sys::ExecutableFolder(), "README.md"); }

namespace {
constexpr int32_t kLinkButton = 1029;
constexpr int32_t kPathField = 1039;

// Folders where installed programs live; a game there keeps its saves in
// the user's data folder.

bool UnderFolder(const std::string& path, const std::string& folder)
{
    // An empty folder matches nothing, and a path shorter than the folder cannot lie under it.
    if (folder.empty() || path.size() < folder.size()) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    // Only at a component boundary: /usr matches /usr/games, not /usrlocal.
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

} // namespace

int CPelwyneDlg::DoModal(plat::Window* owner, const std::string& captionUtf8)
{
    plat::DialogTemplate tmpl;
    // Returns -1 when the template resource cannot be read as a dialog; the same happens below
    // when there is no dialog host.
    if (!plat::ParseDialogTemplate(plat::sys::FindResource("dialog102.txt").Text(), tmpl)) return -1;
    tmpl.caption = captionUtf8;
    // Every "{build}" in a control's text becomes the version string; 7 is the length of
    // "{build}".
    for (plat::DialogControl& c : tmpl.controls)
        for (size_t at = c.text.find("{build}"); at != std::string::npos; at = c.text.find("{build}", at))
            c.text.replace(at, 7, OSTREVANE_VERSION);
    plat::DialogHost* host = plat::CurrentDialogHost();
    if (!host) return -1;
    plat::DialogModel model;
    model.SetText(kPathField, savePath);
    // The dialog ends with result 1 once the link has been opened.
    model.OnClick(kLinkButton, [this](plat::DialogModel& m) {
        OnClickLink();
        m.End(1);
    });
    return host->RunModal(owner, tmpl, model);
}

void CPelwyneDlg::OnClickLink() { plat::sys::OpenUrl(AboutLinkTarget()); }

int CreateDirectoryPath(const std::string& path)
{
    if (path.empty()) return 0;
    int last = 0;
    // Starting at 1 means a leading '/' never asks for an empty path. For example, "/a/b" creates
    // "/a" and then "/a/b", and only the last call's result is returned.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') last = plat::sys::CreateOneDirectory(path.substr(0, i)) ? 1 : 0;
    if (path.back() != '/') last = plat::sys::CreateOneDirectory(path) ? 1 : 0;
    return last;
}

std::vector<std::string> DefaultSystemProgramFolders() { return {"/usr", "/opt", "/snap"}; }

std::string ChooseSaveFolder(const std::string& programFolder, const std::string& dataHome)
{
    return ChooseSaveFolder(programFolder, dataHome, DefaultSystemProgramFolders());
}

std::string ChooseSaveFolder(const std::string& programFolder, const std::string& dataHome,
                             const std::vector<std::string>& systemFolders)
{
    bool system = false;
    for (const std::string& f : systemFolders)
        if (UnderFolder(programFolder, f)) system = true;
    if (!system && plat::sys::IsWritableDirectory(programFolder)) return programFolder;
    // The game folder's whole path goes below our data folder, so that two
    // installed games whose folders share a last name never share saves.
    std::string tail = plat::sys::AbsolutePath(programFolder);
    while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
    // For example, "/home/u/game" becomes dataHome/ostrevane/home/u/game. A path made only of
    // slashes leaves nothing, so "game" is used.
    if (tail.empty()) tail = "game";
    return plat::sys::JoinPath(plat::sys::JoinPath(dataHome, "ostrevane"), tail);
}
