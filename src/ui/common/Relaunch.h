#pragma once

namespace ui {

/// "Quit and Relaunch", for the menu command and the settings screen's button
/// alike: starts a new copy and quits this one; beeps when the copy cannot be
/// started and this one keeps running.
bool relaunchApplication();

} // namespace ui
