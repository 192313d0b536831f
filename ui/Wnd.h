// CWnd: a window handle and the few window operations the dialogs need.
// Like the framework's wrapper it owns nothing: the window belongs to the platform.
#pragma once

#include <string>

#include "ui/WinTypes.h"

class CWnd {
public:
    virtual ~CWnd() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void Attach(HWND window) { m_hWnd = window; }
    void Detach() { m_hWnd = nullptr; }

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HMENU GetSystemMenu(BOOL revert);
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;
    // A periodic WM_TIMER with this id; arming the same id again restarts its period.
    UINT_PTR SetTimer(UINT_PTR timerId, UINT periodMs);

protected:
    HWND m_hWnd = nullptr;
};

// Appends a separator (MF_SEPARATOR) or a text item (MF_STRING) to a menu.
BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR commandId, const char* text);
