// The application-wide services the dialogs use: message box, resources,
// painting, waiting, debug output and the shell folder browser.
#pragma once

#include <string>

#include "ui/Wnd.h"

// A modal message box with the exclamation icon whose caption is the
// executable's file name without its extension. Returns the button pressed.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpContext = 0);

HICON AfxLoadIcon(UINT iconId);
// The text of a string resource; empty when there is none.
std::string AfxLoadString(UINT stringId);

int GetSystemMetricValue(int metric);

// The device context of WM_PAINT, between the begin and the end of painting.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    void DrawIcon(int x, int y, HICON icon);

private:
    CWnd* m_window;
    HDC m_hDC = nullptr;
    void* m_paint = nullptr;
};

void WaitMilliseconds(DWORD milliseconds);
void DebugOutput(const char* text);

enum class FolderChoice { Cancelled, NoPath, Chosen };
// Runs the shell's modal folder browser over the whole namespace. On Chosen the
// folder's path is in `path` (a 260-byte buffer); `path` is also the display-name buffer.
FolderChoice BrowseForFolder(HWND owner, const char* title, char (&path)[260]);
