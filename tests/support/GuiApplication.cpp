/*
 * Makes one offscreen Qt GUI application on first need, reusing any existing one; the application
 * is not deleted here.
 */
#include "support/GuiApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace support {

void NeedGuiApplication()
{
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, because the application keeps argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "ostrevane-tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

} // namespace support
