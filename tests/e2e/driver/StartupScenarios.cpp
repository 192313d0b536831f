// Start-up, the main window, the About box, Enter and Escape.
#include <algorithm>
#include <fstream>

#include "Probe.h"
#include "Scenario.h"
#include "ToolRun.h"

namespace e2e {
namespace {

const std::vector<std::string> kInfoLines = {
    "QM系列录像文件转换ASF格式工具", "使用步骤:", "1.点击【设置输出目录】按钮选择转换后的录像文件保存目录。",
    "2.点击【源目录】按钮选择一个录像文件目录，程序会自动添加所有的KTR格式的录像文件加入到列表中。",
    "3.点击【转换】按钮进行转换，如果文件很大或很多，则需要一定时间，请耐心等待。"};
// The whole log of a start where both calls succeed. Log() drops the sysmenu lines, so this can be
// compared exactly.
const std::vector<std::string> kNormalStartCalls = {"RV_AVICreatorInit -> 0", "RV_AVICreatorCreate -> 0"};

// Used after normal and failed starts alike, since the window must look the same in both. Message
// boxes and the log are left to the callers, whose expectations differ.
void CheckOpenWindow(ToolRun& run) {
    HWND main = run.VisibleMainWindow();
    E2E_CHECK(main != nullptr);
    if (main == nullptr) return;
    E2E_CHECK_EQ(TextOf(main), std::string("Reelport工具"));
    E2E_CHECK_EQ(ListBoxLines(run.Control(1000)), kInfoLines);
    const std::vector<Column> columns = ListViewColumns(run.Process(), run.Control(1001));
    std::vector<std::string> headers;
    std::vector<int> widths;
    for (const Column& column : columns) {
        headers.push_back(column.header);
        widths.push_back(column.width);
    }
    E2E_CHECK_EQ(headers, (std::vector<std::string>{"原文件路径", "状态", "输出路径", "转换进度"}));
    // E2E_CHECK rather than E2E_CHECK_EQ, because Show() cannot print a vector of int.
    E2E_CHECK(widths == (std::vector<int>{400, 80, 400, 80}));
    E2E_CHECK_EQ(ListViewRowCount(run.Control(1001)), 0);
    const LONG style = ::GetWindowLongA(main, GWL_STYLE);
    // Passes only if all three bits are clear: the window can be neither minimized, maximized nor
    // resized.
    E2E_CHECK((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0);
    E2E_CHECK((::GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0);
    const DWORD listStyles = static_cast<DWORD>(::SendMessageA(run.Control(1001), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // Compared with the full mask, because a test for nonzero would accept one of the two styles
    // alone.
    E2E_CHECK((listStyles & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES)) == (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    // The controls in template (and tab) order; no push button is a default button.
    std::vector<int> order;
    for (HWND child = ::GetWindow(main, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Cut to 16 bits so that an id of -1 reads as 0xFFFF, whichever way it is returned.
        order.push_back(static_cast<int>(static_cast<unsigned short>(::GetDlgCtrlID(child))));
        // The low four bits hold the button type: BS_PUSHBUTTON is 0, BS_DEFPUSHBUTTON is 1.
        if (ClassOf(child) == "Button") E2E_CHECK((::GetWindowLongA(child, GWL_STYLE) & 0x0F) == BS_PUSHBUTTON);
    }
    E2E_CHECK(order == (std::vector<int>{1000, 1001, 1002, 1004, 1005, 1006, 0xFFFF, 0xFFFF, 1003}));
    E2E_CHECK_EQ(TextOf(run.Control(1005)), std::string());
    E2E_CHECK_EQ(TextOf(run.Control(1006)), std::string());
}

// Returns the first log line that starts with "sysmenu", which Log() filters out, or an empty
// string if there is none.
std::string SystemMenuLine(const ToolRun& run) {
    std::ifstream file(run.Folder() + "\\Transcoda.log");
    for (std::string line; std::getline(file, line);)
        if (line.rfind("sysmenu", 0) == 0) return line;
    return "";
}

E2E_SCENARIO(startup_window) {
    ToolRun run("startup_window", "TranscodaDouble.dll");
    if (!run.Start()) return;
    CheckOpenWindow(run);
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);
    E2E_CHECK_EQ(run.Log(), kNormalStartCalls);
    const std::string menu = SystemMenuLine(run);
    // The menu must end with a separator and the About item. Its id 16 is 0x0010, the command that
    // about_box posts; its text is in hex, starting with 2641 for "&A".
    const std::string aboutItem = " |sep |16:" + Hex("&About CMR_Reelport...");
    // The size test must come first: with a shorter line the subtraction would wrap around and
    // compare() would throw.
    E2E_CHECK(menu.size() > aboutItem.size() && menu.compare(menu.size() - aboutItem.size(), aboutItem.size(), aboutItem) == 0);
}

// Expects one message box, then, once it is answered, the same window as after a good start, no
// second box, and exactly `calls` in the log.
void CheckFailedStart(const char* folder, const char* library, const std::string& script, const std::string& message,
                      const std::vector<std::string>& calls) {
    ToolRun run(folder, library, script);
    if (!run.Start()) return;
    HWND box = run.WaitMessageBox();
    E2E_CHECK(box != nullptr);
    if (box == nullptr) return;
    E2E_CHECK_EQ(TextOf(box), std::string("Reelport"));
    // Timeout 0 asks for the state at this moment. Null is fine too: the window may not exist yet.
    HWND main = run.MainWindow(0);
    E2E_CHECK(main == nullptr || !::IsWindowVisible(main));  // the message comes before the window
    // Has to come before CheckOpenWindow, as the window is expected only after the box is closed.
    E2E_CHECK_EQ(run.AnswerMessageBox(), message);
    CheckOpenWindow(run);
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);
    E2E_CHECK_EQ(run.Log(), calls);
}

E2E_SCENARIO(startup_without_library) {
    CheckFailedStart("no_library", nullptr, "", "加载动态库Transcoda.dll失败", {});
}

// One missing entry point must count as a failed load: the empty list means that neither Init nor
// Create may be called.
E2E_SCENARIO(startup_library_lacks_last_entry_point) {
    CheckFailedStart("no_percent", "TranscodaDouble_noGetSwitchPercent.dll", "", "加载动态库Transcoda.dll失败", {});
}

E2E_SCENARIO(startup_library_lacks_uncalled_entry_point) {
    CheckFailedStart("no_putdata", "TranscodaDouble_noPutData.dll", "", "加载动态库Transcoda.dll失败", {});
}

// Create is still expected after Init has failed, and its result of 5 must not bring up a second
// message.
E2E_SCENARIO(startup_init_fails) {
    CheckFailedStart("init_fails", "TranscodaDouble.dll", "init 3\ncreate 5\n", "Transcoda.dll初始化错误",
                     {"RV_AVICreatorInit -> 3", "RV_AVICreatorCreate -> 5"});
}

E2E_SCENARIO(startup_create_fails) {
    CheckFailedStart("create_fails", "TranscodaDouble.dll", "create -1\n", "error happend",
                     {"RV_AVICreatorInit -> 0", "RV_AVICreatorCreate -> -1"});
}

E2E_SCENARIO(startup_in_gbk_folder) {
    // Code that searches the path byte by byte for '\\' would cut this folder name in half.
    ToolRun run("\x87\x5C", "TranscodaDouble.dll");  // 嘰: its trail byte is a backslash
    if (!run.Start()) return;
    E2E_CHECK(run.VisibleMainWindow() != nullptr);
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);
    E2E_CHECK_EQ(run.Log(), kNormalStartCalls);
}

// Searches by title, because the main window is among the process's dialogs too. Returns null if
// no visible box turns up in time.
HWND AboutBox(DWORD processId, DWORD timeoutMs) {
    return WaitForWindow(
        [processId]() -> HWND {
            for (HWND dialog : DialogsOf(processId))
                if (TextOf(dialog) == "About CMR_Reelport" && ::IsWindowVisible(dialog)) return dialog;
            return nullptr;
        },
        timeoutMs);
}

bool WaitGone(HWND window) {
    // WaitForWindow waits for a non-null handle, so the test is turned round: null while the
    // window exists, then HWND(1) as a mere marker that is never used as a window.
    return WaitForWindow([window]() -> HWND { return ::IsWindow(window) ? nullptr : HWND(1); }, 5000) != nullptr;
}

// Opens the box twice, closing it with OK and then with Escape, and last posts a different command
// that must leave everything as it was.
E2E_SCENARIO(about_box) {
    ToolRun run("about_box", "TranscodaDouble.dll");
    if (!run.Start()) return;
    HWND main = run.VisibleMainWindow();
    if (main == nullptr) return Fail("no main window");

    ::PostMessageA(main, WM_SYSCOMMAND, 0x0010, 0);
    HWND about = AboutBox(run.ProcessId(), 10000);
    E2E_CHECK(about != nullptr);
    if (about == nullptr) return;
    const std::vector<std::string> texts = ChildTexts(about);
    E2E_CHECK(std::find(texts.begin(), texts.end(), "CMR_Reelport, Version 1.0") != texts.end());
    ::PostMessageA(about, WM_COMMAND, IDOK, 0);
    // The first box must be gone before the second command, or AboutBox() could find the old one
    // again.
    E2E_CHECK(WaitGone(about));

    ::PostMessageA(main, WM_SYSCOMMAND, 0x10010, 0);  // the high word does not matter
    about = AboutBox(run.ProcessId(), 10000);
    E2E_CHECK(about != nullptr);
    if (about != nullptr) {
        PostKey(::GetDlgItem(about, IDOK), VK_ESCAPE);
        E2E_CHECK(WaitGone(about));
    }

    ::PostMessageA(main, WM_SYSCOMMAND, 0x0020, 0);
    // Success here uses up the whole timeout, hence 1.5 seconds instead of 10.
    E2E_CHECK(AboutBox(run.ProcessId(), 1500) == nullptr);
    E2E_CHECK(::IsWindowVisible(main));
    E2E_CHECK_EQ(TextOf(main), std::string("Reelport工具"));
}

E2E_SCENARIO(enter_and_escape) {
    ToolRun run("enter_and_escape", "TranscodaDouble.dll");
    if (!run.Start()) return;
    HWND main = run.VisibleMainWindow();
    if (main == nullptr) return Fail("no main window");
    for (int control : {1005, 1000, 1001}) PostKey(run.Control(control), VK_RETURN);
    // The checks below look for things that must not happen, so the program first gets time to
    // react to the keys.
    Sleep(1500);
    E2E_CHECK(::IsWindow(main) && ::IsWindowVisible(main));
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);

    PostKey(run.Control(1001), VK_ESCAPE);
    // Waiting for the exit before reading the log lets the comparison catch calls made during
    // shutdown.
    E2E_CHECK(run.WaitExit(10000));
    E2E_CHECK_EQ(run.Log(), kNormalStartCalls);  // nothing is called on the way out
}

E2E_SCENARIO(close_command_ends_the_program) {
    ToolRun run("close_command", "TranscodaDouble.dll");
    if (!run.Start()) return;
    HWND main = run.VisibleMainWindow();
    if (main == nullptr) return Fail("no main window");
    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box, Alt+F4 and Close in the menu
    E2E_CHECK(run.WaitExit(10000));
    E2E_CHECK_EQ(run.Log(), kNormalStartCalls);
}

}  // namespace
}  // namespace e2e
