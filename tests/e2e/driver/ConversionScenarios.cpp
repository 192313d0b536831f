// Converting a listed folder with the test double, and closing mid-batch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Listing.h"
#include "Probe.h"
#include "Scenario.h"
#include "ToolRun.h"

namespace e2e {

namespace {

bool WaitLogLine(ToolRun& run, const std::string& line, DWORD timeoutMs) {
    return WaitForWindow(
               [&]() -> HWND {
                   for (const std::string& logged : run.Log())
                       if (logged == line) return HWND(1);
                   return nullptr;
               },
               timeoutMs) != nullptr;
}

void ListThree(ToolRun& run) {
    ::CreateDirectoryA("R:\\src", nullptr);
    ::CreateDirectoryA("R:\\out", nullptr);
    for (const char* name : {"a.ktr", "\x87\x5C.ktr", "c.ktr"}) MakeFile(std::string("R:\\src\\") + name);
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    Browse(run, 1002, kOutputTitle, "R:\\out");
    Browse(run, 1003, kSourceTitle, "R:\\src");
    E2E_CHECK(WaitRowCount(run, 3, 15000));
}

E2E_SCENARIO(convert_listed_folder) {
    // Start-up takes handle 0; the three starts get 10, 11 and 12. The second
    // file is refused by the library.
    ToolRun run("convert", "TranscodaDouble.dll",
                "create 0 10 11 12\nktr 0 7 0\npercent 10 30 100\npercent 12 50 100\n");
    ListThree(run);
    const auto rows = ListViewRows(run.Process(), run.Control(1001));
    if (rows.size() != 3) return;

    PostClick(run.MainWindow(), 1004);
    E2E_CHECK(WaitLogLine(run, "RV_AVIGetSwitchPercent 12 -> 100", 30000));
    Sleep(500);
    const auto after = ListViewRows(run.Process(), run.Control(1001));
    E2E_CHECK_EQ(after[0][1], std::string("转换完成"));
    E2E_CHECK_EQ(after[0][3], std::string("100%"));
    E2E_CHECK_EQ(after[1][1], std::string("转换出错"));
    E2E_CHECK_EQ(after[1][3], std::string("0%"));
    E2E_CHECK_EQ(after[2][1], std::string("转换完成"));
    E2E_CHECK_EQ(after[2][3], std::string("100%"));

    auto start = [&](int handle, size_t row, int result) {
        return "RV_KTRtoAVI " + std::to_string(handle) + " " + Hex(rows[row][0]) + " " + Hex(rows[row][2]) + " -> " +
               std::to_string(result);
    };
    E2E_CHECK_EQ(run.Log(), (std::vector<std::string>{
                                "RV_AVICreatorInit -> 0", "RV_AVICreatorCreate -> 0",
                                "RV_AVICreatorCreate -> 10", start(10, 0, 0), "RV_AVIGetSwitchPercent 10 -> 30",
                                "RV_AVIGetSwitchPercent 10 -> 100",
                                "RV_AVICreatorCreate -> 11", start(11, 1, 7),
                                "RV_AVICreatorCreate -> 12", start(12, 2, 0), "RV_AVIGetSwitchPercent 12 -> 50",
                                "RV_AVIGetSwitchPercent 12 -> 100"}));
    // The paths handed over are the rows' texts byte for byte, GBK included.
    bool gbkRowListed = false;
    for (const auto& row : rows)
        gbkRowListed |= row[0] == "R:\\src\\\x87\x5C.ktr" && row[2] == "R:\\out\\\x87\x5C.avi";
    E2E_CHECK(gbkRowListed);
}

E2E_SCENARIO(close_while_converting) {
    ToolRun run("close_while_converting", "TranscodaDouble.dll", "percent 1 40\n");
    ListThree(run);
    PostClick(run.MainWindow(), 1004);
    E2E_CHECK(WaitLogLine(run, "RV_AVIGetSwitchPercent 1 -> 40", 15000));
    E2E_CHECK(WaitForWindow([&]() -> HWND {
                  return ListViewCell(run.Process(), run.Control(1001), 0, 3) == "40%" ? HWND(1) : nullptr;
              }, 5000) != nullptr);
    PostKey(run.Control(1001), VK_ESCAPE);
    E2E_CHECK(run.WaitExit(10000));
    const std::vector<std::string> log = run.Log();
    E2E_CHECK(!log.empty() && log.back().rfind("RV_AVIGetSwitchPercent 1", 0) == 0);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// With our own Transcoda.dll: lists R:\src (recordings the calling script
// made) into an output folder (R:\out unless given) and converts them all.
// Waits until every row has a final status, checking all along that the
// window answers, then prints each row ("row N: STATUS PROGRESS", hex) for
// the script, which checks the statuses and the files.
// TOOL_FOLDER: run the Reelport.exe found there (an unpacked release)
// instead of a copy of the build's.
//   convert_real_recordings COUNT [OUTPUT_FOLDER [TOOL_FOLDER]]
E2E_SCENARIO(convert_real_recordings) {
    const int count = arguments.empty() ? 0 : std::atoi(arguments[0].c_str());
    const std::string output = arguments.size() > 1 ? arguments[1] : "R:\\out";
    ToolRun run = arguments.size() > 2 ? ToolRun(ToolRun::InPlace(), arguments[2]) : ToolRun("real", "Transcoda.dll");
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);
    Browse(run, 1002, kOutputTitle, output);
    Browse(run, 1003, kSourceTitle, "R:\\src");
    E2E_CHECK(WaitRowCount(run, count, 15000));
    PostClick(run.MainWindow(), 1004);
    DWORD longestSilenceMs = 0;
    const bool finished = WaitForWindow(
                              [&]() -> HWND {
                                  // The start step blocks the window for its 1000 ms wait; never much longer.
                                  const DWORD asked = ::GetTickCount();
                                  DWORD_PTR ignored;
                                  if (!::SendMessageTimeoutA(run.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000,
                                                             &ignored))
                                      longestSilenceMs = 10000;
                                  longestSilenceMs = std::max<DWORD>(longestSilenceMs, ::GetTickCount() - asked);
                                  for (int row = 0; row < count; ++row) {
                                      const std::string status = ListViewCell(run.Process(), run.Control(1001), row, 1);
                                      if (status != "转换完成" && status != "转换出错") return nullptr;
                                  }
                                  return HWND(1);
                              },
                              300000) != nullptr;
    E2E_CHECK(finished);
    std::printf("the window answered within %lu ms at worst\n", static_cast<unsigned long>(longestSilenceMs));
    E2E_CHECK(longestSilenceMs < 5000);
    for (int row = 0; row < count; ++row) {
        const std::string status = ListViewCell(run.Process(), run.Control(1001), row, 1);
        std::printf("row %d: %s %s %s\n", row, status == "转换完成" ? "complete" : status == "转换出错" ? "error" : "other",
                    ListViewCell(run.Process(), run.Control(1001), row, 3).c_str(),
                    Hex(ListViewCell(run.Process(), run.Control(1001), row, 0)).c_str());
    }
}

}  // namespace
}  // namespace e2e
