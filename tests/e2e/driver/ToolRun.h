// One run of Reelport.exe in a folder of its own under R:\, with a chosen
// build of the test-double library beside it, and the checks of a scenario.
#pragma once

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// Where the built programs are (a Windows path), set from the command line.
extern std::string g_buildFolder;

class ToolRun {
public:
    // `library`: the double's file name in the build folder, or null for none.
    ToolRun(const std::string& folderName, const char* library, const std::string& script = "");
    // A folder (a Windows path) that already holds Reelport.exe and its
    // library, such as an unpacked release: used as it is.
    struct InPlace {};
    ToolRun(InPlace, const std::string& folder) : m_folder(folder) {}
    ~ToolRun();

    const std::string& Folder() const { return m_folder; }
    bool Start();
    HANDLE Process() const { return m_process.hProcess; }
    DWORD ProcessId() const { return m_process.dwProcessId; }

    // The main window once it exists (visible or not), or null.
    HWND MainWindow(DWORD timeoutMs = 20000);
    HWND VisibleMainWindow(DWORD timeoutMs = 20000);
    HWND WaitMessageBox(DWORD timeoutMs = 20000);
    // Reads the box, presses OK, returns its text.
    std::string AnswerMessageBox(DWORD timeoutMs = 20000);
    bool WaitExit(DWORD timeoutMs);
    std::vector<std::string> Log() const;
    HWND Control(int id) { return ::GetDlgItem(MainWindow(), id); }

private:
    std::string m_folder;
    PROCESS_INFORMATION m_process = {};
    HWND m_main = nullptr;
};

void WriteFile(const std::string& path, const std::string& content);
std::string Hex(const std::string& bytes);

// Failure bookkeeping of the running scenario.
void Fail(const std::string& what);
int Failures();

template <typename T>
std::string Show(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
inline std::string Show(const std::vector<std::string>& values) {
    std::string out = "[";
    for (const auto& v : values) out += "\"" + v + "\" ";
    return out + "]";
}

#define E2E_CHECK(condition) \
    ((condition) ? (void)0 : ::e2e::Fail(std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #condition))
#define E2E_CHECK_EQ(actual, expected)                                                                          \
    do {                                                                                                        \
        const auto& a_ = (actual);                                                                              \
        const auto& e_ = (expected);                                                                            \
        if (!(a_ == e_))                                                                                        \
            ::e2e::Fail(std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #actual " is " + ::e2e::Show(a_) + \
                        ", expected " + ::e2e::Show(e_));                                                       \
    } while (0)

}  // namespace e2e
