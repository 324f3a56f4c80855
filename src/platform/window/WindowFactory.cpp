/*
 * Keeps one process-wide factory, replaced by each InstallWindowFactory call; CreateMainWindow
 * returns null until one is installed.
 */
#include <utility>

#include "platform/window/Window.h"

namespace plat {
namespace {
WindowFactory& Factory()
{
    static WindowFactory f;
    return f;
}
} // namespace

void InstallWindowFactory(WindowFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<Window> CreateMainWindow()
{
    if (!Factory()) return nullptr;
    return Factory()();
}

} // namespace plat
