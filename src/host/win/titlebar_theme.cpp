// Title bar that follows the user's light or dark app theme. Win32 only.

#include "titlebar_theme.h"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif
#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320
#endif

namespace qz::win {

namespace {

// Together with themeProc this identifies the subclass, so installing and removing must use the
// same value.
constexpr UINT_PTR kSubclassId = 0x515a;

// Both messages are still passed on, so the window's own handling stays intact. The subclass has
// to come off before the window is gone, hence the removal at WM_NCDESTROY.
LRESULT CALLBACK themeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_DWMCOLORIZATIONCOLORCHANGED)
        applyTitleBarTheme(hwnd);
    else if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, themeProc, kSubclassId);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

} // namespace

bool applyTitleBarTheme(void *handle)
{
    HWND hwnd = static_cast<HWND>(handle);
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER,
                                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                    L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (rc != ERROR_SUCCESS)
        return false;
    // The setting says "light", so it is inverted: 0 gives TRUE, 1 gives FALSE. An unreadable
    // setting has already returned, leaving the title bar as it was.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
    return true;
}

void watchTitleBarTheme(void *handle)
{
    HWND hwnd = static_cast<HWND>(handle);
    applyTitleBarTheme(hwnd);
    // Windows allows this only on the thread that owns the window.
    SetWindowSubclass(hwnd, themeProc, kSubclassId, 0);
}

} // namespace qz::win
