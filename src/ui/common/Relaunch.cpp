/*
 * Leaves the restart to AppRelauncher and beeps when that reports failure.
 */
#include "ui/common/Relaunch.h"

#include "platform/AppRelauncher.h"

#include <QApplication>

namespace ui {

bool relaunchApplication()
{
    if (AppRelauncher::relaunch())
        return true;
    QApplication::beep();
    return false;
}

} // namespace ui
