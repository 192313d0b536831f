/*
 * Prepares a folder with the program, a library and a script, runs the program there and finds its
 * windows for the scenarios. The constructor lays out the files and Start() launches the process;
 * the window methods and WaitExit() need that process, while Log() just reads the file in the
 * folder. The destructor ends a process that is still running. Failures from all runs go into one
 * counter.
 */
#include "ToolRun.h"

#include <cstdio>
#include <fstream>

#include "Probe.h"

namespace e2e {

std::string g_buildFolder;

namespace {
int g_failures = 0;
}

// Does not stop the scenario; callers return themselves. The flush keeps the line even if the
// driver dies later.
void Fail(const std::string& what) {
    ++g_failures;
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
}

int Failures() { return g_failures; }

void WriteFile(const std::string& path, const std::string& content) {
    // Binary mode keeps "\n" as one byte. The temporary stream closes at the end of the statement,
    // so the file is complete on return.
    std::ofstream(path, std::ios::binary) << content;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char byte[3];
    // Unsigned, so that 0x87 prints as "87" and is not sign-extended.
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex.empty() ? "(empty)" : hex;
}

ToolRun::ToolRun(const std::string& folderName, const char* library, const std::string& script)
    : m_folder("R:\\" + folderName) {
    ::CreateDirectoryA(m_folder.c_str(), nullptr);
    ::CopyFileA((g_buildFolder + "\\Reelport.exe").c_str(), (m_folder + "\\Reelport.exe").c_str(), FALSE);
    // Whatever the build is called, its copy is named Transcoda.dll.
    if (library != nullptr) {
        ::CopyFileA((g_buildFolder + "\\" + library).c_str(), (m_folder + "\\Transcoda.dll").c_str(), FALSE);
    }
    WriteFile(m_folder + "\\Transcoda.script", script);
    ::DeleteFileA((m_folder + "\\Transcoda.log").c_str());
}

ToolRun::~ToolRun() {
    if (m_process.hProcess != nullptr) {
        // A wait of 0 only asks whether the process still runs. Termination is asynchronous, hence
        // the second wait.
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, 5000);
        ::CloseHandle(m_process.hProcess);
        ::CloseHandle(m_process.hThread);
    }
}

bool ToolRun::Start() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + m_folder + "\\Reelport.exe\"";
    const BOOL started = ::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                          m_folder.c_str(), &startup, &m_process);
    if (!started) Fail("could not start " + commandLine);
    return started != FALSE;
}

HWND ToolRun::MainWindow(DWORD timeoutMs) {
    // The handle found earlier is reused while that window exists; otherwise the search starts
    // again.
    if (m_main != nullptr && ::IsWindow(m_main)) return m_main;
    m_main = WaitForWindow(
        [this]() -> HWND {
            // Message boxes are dialogs too; control 1001 tells the main window apart.
            for (HWND dialog : DialogsOf(ProcessId()))
                if (::GetDlgItem(dialog, 1001) != nullptr) return dialog;
            return nullptr;
        },
        timeoutMs);
    return m_main;
}

HWND ToolRun::VisibleMainWindow(DWORD timeoutMs) {
    return WaitForWindow(
        [this]() -> HWND {
            // Timeout 0 leaves the waiting to the outer loop; the default could block one poll for
            // 20 seconds.
            HWND main = MainWindow(0);
            return main != nullptr && ::IsWindowVisible(main) ? main : nullptr;
        },
        timeoutMs);
}

HWND ToolRun::WaitMessageBox(DWORD timeoutMs) {
    return WaitForWindow([this]() { return MessageBoxOf(ProcessId()); }, timeoutMs);
}

std::string ToolRun::AnswerMessageBox(DWORD timeoutMs) {
    HWND box = WaitMessageBox(timeoutMs);
    if (box == nullptr) return "(no message box)";
    // Read before OK is posted, since the text goes away with the box.
    const std::string text = MessageBoxText(box);
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    // Waits until the box is gone, so a later MessageBoxOf() does not find it again.
    WaitForWindow([box]() -> HWND { return ::IsWindow(box) ? nullptr : HWND(1); }, 5000);
    return text;
}

bool ToolRun::WaitExit(DWORD timeoutMs) { return ::WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0; }

std::vector<std::string> ToolRun::Log() const {
    std::vector<std::string> lines;
    std::ifstream file(m_folder + "\\Transcoda.log");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("sysmenu", 0) != 0) lines.push_back(line);
    }
    return lines;
}

}  // namespace e2e
