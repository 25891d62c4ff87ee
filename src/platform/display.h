// Whether the windowed user interface can open a display. Asked before any toolkit tries, because a toolkit
// that finds none ends the process.
#pragma once

#include <string>

namespace orvo::platform {

// Empty when a display can be opened; otherwise why not, in a few words. The display is the one the
// toolkit's platform (QT_QPA_PLATFORM) would use: an X server (DISPLAY) by default, a Wayland compositor
// (WAYLAND_DISPLAY) for "wayland", none for platforms that draw without one ("offscreen", "vnc", ...).
std::string MissingDisplay();

}  // namespace orvo::platform
