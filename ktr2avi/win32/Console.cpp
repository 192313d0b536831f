#include <windows.h>

#include <io.h>

#include <cstdio>

#include "ktr2avi/Console.h"

namespace console {
namespace {
std::atomic<bool>* g_stop = nullptr;
std::atomic<bool> g_cleanedUp{false};

BOOL WINAPI OnControl(DWORD event) {
    if (g_stop != nullptr) g_stop->store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: give the conversions time to remove their files.
        for (int i = 0; i < 450 && !g_cleanedUp; ++i) ::Sleep(10);
    }
    return TRUE;
}
}  // namespace

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

int Width() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 20 ? width : 80;
}

std::string ToUtf8(const std::string& path) {
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (wide <= 0) return path;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &text[0], wide);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// A name in the ANSI code page goes to UTF-8 and back whole.
std::string EscapedWhereNotText(const std::string&) { return ""; }

void CatchInterrupts(std::atomic<bool>& stop) {
    g_stop = &stop;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void CleanedUp() { g_cleanedUp = true; }

}  // namespace console
