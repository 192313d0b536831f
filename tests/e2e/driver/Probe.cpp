/*
 * Lets the scenarios inspect and operate windows that belong to another process. Messages whose
 * pointer arguments the system does not carry across go through RemoteBuffer: the request is
 * written into the target, the message is sent, and the answer is read back. Clicks and keys are
 * posted instead of sent, because a handler that opens a modal dialog would otherwise hold the
 * driver until that dialog closed. What appears later is awaited by polling in WaitForWindow. Text
 * is returned as ANSI bytes, ready to compare with narrow literals.
 */
#include "Probe.h"

namespace e2e {

// The handle is borrowed, not closed here, and must stay open for the buffer's lifetime. It needs
// the rights to allocate, read and write memory in the target.
RemoteBuffer::RemoteBuffer(HANDLE process, size_t size) : m_process(process) {
    m_base = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer() {
    // MEM_RELEASE requires a size of 0 and gives back the whole reservation.
    if (m_base != nullptr) ::VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
}

void RemoteBuffer::Write(size_t offset, const void* data, size_t size) {
    ::WriteProcessMemory(m_process, At(offset), data, size, nullptr);
}

void RemoteBuffer::Read(size_t offset, void* data, size_t size) const {
    ::ReadProcessMemory(m_process, At(offset), data, size, nullptr);
}

HWND WaitForWindow(const std::function<HWND()>& found, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (HWND window = found()) return window;
        // Unsigned subtraction stays correct when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The test comes after the callback, so even a timeout of 0 looks once.
        if (::GetTickCount() - start > timeoutMs) return nullptr;
        ::Sleep(50);
    }
}

namespace {
struct Collect {
    DWORD processId;
    std::vector<HWND> windows;
};
BOOL CALLBACK CollectDialog(HWND window, LPARAM context) {
    auto* collect = reinterpret_cast<Collect*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // "#32770" is the system's window class for dialogs; message boxes and the folder browser have
    // it too, so callers narrow the result further.
    if (owner == collect->processId && ClassOf(window) == "#32770") collect->windows.push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> DialogsOf(DWORD processId) {
    Collect collect{processId, {}};
    ::EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&collect));
    return collect.windows;
}

std::string TextOf(HWND window) {
    // GetWindowText does not ask a control of another process for its text;
    // WM_GETTEXT does. Ask for wide text and convert it to the ANSI code page.
    wchar_t wide[4096] = {};
    ::SendMessageW(window, WM_GETTEXT, sizeof wide / sizeof wide[0], reinterpret_cast<LPARAM>(wide));
    // Twice the wide buffer's length, enough for two bytes per character in a code page such as
    // GBK.
    char text[8192] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

HWND MessageBoxOf(DWORD processId) {
    for (HWND dialog : DialogsOf(processId)) {
        // The text control's id tells a message box from the process's other dialogs. The
        // visibility test skips a box that exists but is not on screen yet.
        if (::GetDlgItem(dialog, 0xFFFF) != nullptr && ::IsWindowVisible(dialog)) return dialog;
    }
    return nullptr;
}

std::string MessageBoxText(HWND box) { return TextOf(::GetDlgItem(box, 0xFFFF)); }

std::vector<std::string> ListBoxLines(HWND listBox) {
    // ANSI list-box text crossing processes arrives as UTF-16 under Wine; ask
    // for wide text and convert it to the ANSI code page ourselves.
    std::vector<std::string> lines;
    const int count = static_cast<int>(::SendMessageW(listBox, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(::SendMessageW(listBox, LB_GETTEXTLEN, i, 0));
        // The reported length leaves out the terminator, hence one more. It may also exceed the
        // real length, so the string is cut at the first null afterwards.
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        ::SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
        wide.resize(wcslen(wide.c_str()));
        char narrow[8192] = {};
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
        lines.push_back(narrow);
    }
    return lines;
}

std::vector<Column> ListViewColumns(HANDLE process, HWND listView) {
    std::vector<Column> columns;
    RemoteBuffer remote(process, 4096);
    // No column count is asked for; the loop ends at the first index the control refuses.
    for (int i = 0;; ++i) {
        LVCOLUMNA request = {};
        request.mask = LVCF_TEXT | LVCF_WIDTH;
        // An address in the target, which the driver must never dereference. The request lies at
        // offset 0 and the text at 1024, so the two do not overlap. The control reads the
        // structure in its own layout, so driver and target need the same pointer size.
        request.pszText = remote.At(1024);
        request.cchTextMax = 1024;
        remote.Write(0, &request, sizeof request);
        if (!::SendMessageA(listView, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(remote.At(0)))) break;
        remote.Read(0, &request, sizeof request);
        char text[1024] = {};
        // One byte less than the array, so its last zero always ends the string.
        remote.Read(1024, text, sizeof text - 1);
        columns.push_back({text, request.cx});
    }
    return columns;
}

int ListViewRowCount(HWND listView) { return static_cast<int>(::SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0)); }

std::string ListViewCell(HANDLE process, HWND listView, int row, int column) {
    const size_t textSize = 16384;
    RemoteBuffer remote(process, 1024 + textSize);
    LVITEMA request = {};
    request.iSubItem = column;
    request.pszText = remote.At(1024);
    request.cchTextMax = static_cast<int>(textSize);
    remote.Write(0, &request, sizeof request);
    const LRESULT length = ::SendMessageA(listView, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote.At(0)));
    // The reply is the text's length without terminator; zero or less gives an empty string and
    // nothing is read back.
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) remote.Read(1024, &text[0], text.size());
    return text;
}

std::vector<std::vector<std::string>> ListViewRows(HANDLE process, HWND listView) {
    std::vector<std::vector<std::string>> rows;
    const int count = ListViewRowCount(listView);
    for (int row = 0; row < count; ++row) {
        std::vector<std::string> cells;
        // The four columns are source path, status, output path and progress, in the order
        // CheckRows expects.
        for (int column = 0; column < 4; ++column) cells.push_back(ListViewCell(process, listView, row, column));
        rows.push_back(cells);
    }
    return rows;
}

void PostClick(HWND dialog, int controlId) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, controlId)));
}

// Posted keys pass through the target's message loop, where dialog keys such as Escape are
// handled; a sent message would go straight to the window procedure. The key-up value marks the
// key as previously down and now released, with a repeat count of 1.
void PostKey(HWND window, WPARAM key) {
    ::PostMessageA(window, WM_KEYDOWN, key, 1);
    ::PostMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

// Without the leading :: this would call itself.
void Sleep(DWORD ms) { ::Sleep(ms); }

}  // namespace e2e

namespace e2e {

namespace {
BOOL CALLBACK CollectChildText(HWND child, LPARAM context) {
    reinterpret_cast<std::vector<std::string>*>(context)->push_back(TextOf(child));
    return TRUE;
}
BOOL CALLBACK FindTree(HWND child, LPARAM context) {
    if (ClassOf(child) == "SysTreeView32") {
        *reinterpret_cast<HWND*>(context) = child;
        // Stops the enumeration at the first tree, so a later child cannot replace it.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

std::vector<std::string> ChildTexts(HWND window) {
    std::vector<std::string> texts;
    ::EnumChildWindows(window, CollectChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

HWND WaitFolderBrowser(DWORD processId, DWORD timeoutMs) {
    return WaitForWindow(
        [processId]() -> HWND {
            for (HWND dialog : DialogsOf(processId)) {
                // Reset for each dialog, so a tree found in a hidden one is not credited to the
                // next.
                HWND tree = nullptr;
                ::EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
                if (tree != nullptr && ::IsWindowVisible(dialog)) return dialog;
            }
            return nullptr;
        },
        timeoutMs);
}

bool AnswerFolderBrowser(HANDLE process, HWND browser, const std::string& path, bool accept) {
    if (!path.empty()) {
        // May be freed at the end of this block, because SendMessage returns only after the
        // browser has processed the path. An empty path skips the selection and leaves the
        // browser's own.
        RemoteBuffer remote(process, path.size() + 1);
        remote.Write(0, path.c_str(), path.size() + 1);
        // BFFM_SETSELECTIONA reports 0 under Wine even when it selects.
        ::SendMessageA(browser, WM_USER + 102, TRUE, reinterpret_cast<LPARAM>(remote.At(0)));
        ::Sleep(300);
    }
    ::PostMessageA(browser, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
    // The test is inverted: the wait succeeds once the window no longer exists, and 10 seconds
    // without that give false.
    return WaitForWindow([browser]() -> HWND { return ::IsWindow(browser) ? nullptr : HWND(1); }, 10000) != nullptr;
}

}  // namespace e2e
