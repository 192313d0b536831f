// Reading and working another process's windows with plain window messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// A block of memory inside the target process, for the messages whose
// arguments are pointers (list-view requests, folder-browser paths).
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    void Write(size_t offset, const void* data, size_t size);
    void Read(size_t offset, void* data, size_t size) const;
    char* At(size_t offset) const { return static_cast<char*>(m_base) + offset; }

private:
    HANDLE m_process;
    void* m_base;
};

// Polls until `found` gives a window or `timeoutMs` passes; null then.
HWND WaitForWindow(const std::function<HWND()>& found, DWORD timeoutMs);
// Top-level dialog-class windows of a process, in z-order.
std::vector<HWND> DialogsOf(DWORD processId);
std::string TextOf(HWND window);
std::string ClassOf(HWND window);
// A message box of the process (a dialog with the message-text static), or null.
HWND MessageBoxOf(DWORD processId);
// The message text of a message box.
std::string MessageBoxText(HWND box);

std::vector<std::string> ListBoxLines(HWND listBox);

struct Column {
    std::string header;
    int width;
};
std::vector<Column> ListViewColumns(HANDLE process, HWND listView);
int ListViewRowCount(HWND listView);
std::string ListViewCell(HANDLE process, HWND listView, int row, int column);
std::vector<std::vector<std::string>> ListViewRows(HANDLE process, HWND listView);

void PostClick(HWND dialog, int controlId);
void PostKey(HWND window, WPARAM key);
void Sleep(DWORD ms);

}  // namespace e2e

namespace e2e {
// The texts of every child window, in z-order.
std::vector<std::string> ChildTexts(HWND window);
// Waits for the shell folder browser the process shows.
HWND WaitFolderBrowser(DWORD processId, DWORD timeoutMs);
// Selects `path` in the browser (the string is placed in the target's memory)
// and presses OK, or Cancel when `accept` is false; waits until it is gone.
bool AnswerFolderBrowser(HANDLE process, HWND browser, const std::string& path, bool accept);
}  // namespace e2e
