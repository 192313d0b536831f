/*
 * Passes each operation to the platform function for the attached handle, using the ANSI variants
 * where text is involved; no window state is cached here.
 */
#include "ui/Wnd.h"

#include <vector>

void CWnd::SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }

std::string CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // The reported length leaves out the terminator, so one more byte is needed; an empty title
    // still gets a one-byte buffer.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    return std::string(buffer.data());
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

HMENU CWnd::GetSystemMenu(BOOL revert) { return ::GetSystemMenu(m_hWnd, revert); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }

UINT_PTR CWnd::SetTimer(UINT_PTR timerId, UINT periodMs) { return ::SetTimer(m_hWnd, timerId, periodMs, nullptr); }

BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR commandId, const char* text) {
    return ::AppendMenuA(menu, flags, commandId, text);
}
