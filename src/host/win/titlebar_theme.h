#pragma once

namespace qz::win {
// Dark or light title bar after the user's app theme, applied now and again
// whenever the system's colourisation changes. hwnd is the window's HWND.
void watchTitleBarTheme(void *hwnd);
// Applies the theme once; false when the setting could not be read.
bool applyTitleBarTheme(void *hwnd);
} // namespace qz::win
