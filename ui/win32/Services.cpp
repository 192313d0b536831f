/*
 * Forwards each service to the platform, adding the defaults callers rely on: a caption and owner
 * for message boxes, an empty string for a missing resource, and a three-way result for the folder
 * browser.
 */
#include "ui/Services.h"

#include <shlobj.h>

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "ui/App.h"

int AfxMessageBox(const char* text, UINT type, UINT /*helpContext*/) {
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    const std::string caption = FileTitle(ExecutablePath());
    CWnd* main = AfxGetMainWnd();
    HWND owner = main != nullptr ? main->GetSafeHwnd() : nullptr;
    return ::MessageBoxA(owner, text, caption.c_str(), type);
}

HICON AfxLoadIcon(UINT iconId) { return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId)); }

std::string AfxLoadString(UINT stringId) {
    char buffer[1024] = {};
    const int length = ::LoadStringA(::GetModuleHandleA(nullptr), stringId, buffer, sizeof buffer);
    // A missing string gives length 0 and so an empty result; longer text is cut to fit the
    // buffer.
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

int GetSystemMetricValue(int metric) { return ::GetSystemMetrics(metric); }

CPaintDC::CPaintDC(CWnd* window) : m_window(window) {
    // Must last until EndPaint, so it is kept on the heap through m_paint and freed in the
    // destructor. The window must outlive this object too.
    auto* paint = new PAINTSTRUCT();
    m_paint = paint;
    m_hDC = ::BeginPaint(window->GetSafeHwnd(), paint);
}

CPaintDC::~CPaintDC() {
    auto* paint = static_cast<PAINTSTRUCT*>(m_paint);
    ::EndPaint(m_window->GetSafeHwnd(), paint);
    delete paint;
}

void CPaintDC::DrawIcon(int x, int y, HICON icon) { ::DrawIcon(m_hDC, x, y, icon); }

void WaitMilliseconds(DWORD milliseconds) { ::Sleep(milliseconds); }

void DebugOutput(const char* text) { ::OutputDebugStringA(text); }

FolderChoice BrowseForFolder(HWND owner, const char* title, char (&path)[260]) {
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = path;
    info.lpszTitle = title;
    info.ulFlags = 0;
    info.lpfn = nullptr;
    info.lParam = 0;
    info.iImage = 0;
    LPITEMIDLIST item = ::SHBrowseForFolderA(&info);
    if (item == nullptr) return FolderChoice::Cancelled;
    // Virtual folders have no file system path, hence NoPath. The path replaces the display name
    // written to the same buffer, and the item list is the caller's to free.
    const BOOL hasPath = ::SHGetPathFromIDListA(item, path);
    ::CoTaskMemFree(item);
    return hasPath ? FolderChoice::Chosen : FolderChoice::NoPath;
}
