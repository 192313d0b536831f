// Choosing the folders in the real shell browser and listing the recordings.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Listing.h"
#include "Probe.h"
#include "Scenario.h"
#include "ToolRun.h"

namespace e2e {

const char kOutputTitle[] = "请选择需转换后存放文件的目录：";
const char kSourceTitle[] = "请选择源文件目录：";

// Runs one whole choice: click, wait for the browser, check it, answer it. A missing browser ends
// the call. A wrong title is reported, but the browser is still answered, so that it does not stay
// open in front of the next step.
void Browse(ToolRun& run, int button, const char* title, const std::string& path, bool accept) {
    PostClick(run.MainWindow(), button);
    HWND browser = WaitFolderBrowser(run.ProcessId(), 15000);
    if (browser == nullptr) return Fail("no folder browser after clicking " + std::to_string(button));
    const std::vector<std::string> texts = ChildTexts(browser);
    if (std::find(texts.begin(), texts.end(), title) == texts.end()) Fail(std::string("browser without title ") + title);
    if (!AnswerFolderBrowser(run.Process(), browser, path, accept)) Fail("folder browser did not close");
}

bool WaitRowCount(ToolRun& run, int count, DWORD timeoutMs) {
    // WaitForWindow only tests for null, so HWND(1) serves as a plain "yes" and is never used as a
    // window. The count must match exactly, and a list that already holds that many rows passes on
    // the first poll.
    return WaitForWindow([&]() -> HWND { return ListViewRowCount(run.Control(1001)) == count ? HWND(1) : nullptr; },
                         timeoutMs) != nullptr;
}

void MakeFile(const std::string& path) { WriteFile(path, "KTR"); }

// The names the listing must show, in the order the platform enumerates
// them: every entry whose name ends in ".ktr", whatever the case.
std::vector<std::string> ExpectedNames(const std::string& folder) {
    // A folder that cannot be searched gives an empty list. Subfolders are not entered, but a
    // folder whose own name ends in ".ktr" is counted, because the entry's attributes are not
    // looked at.
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = entry.cFileName;
        std::string lower = name;
        // The unsigned char parameter matters: GBK bytes above 0x7F are negative as plain char,
        // and tolower is undefined for those. Lowering may also alter the second byte of a GBK
        // character, so only the comparison uses the lowered copy and the name is returned
        // untouched.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The length test comes first because size() - 4 would wrap around for a shorter name such
        // as "ktr". The bare name ".ktr" passes with exactly four characters, while "a.ktrx" fails
        // because its last four are "ktrx".
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ktr") == 0) names.push_back(name);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return names;
}

std::string ExpectedOutputName(const std::string& name) {
    // Only the last dot counts: "cam1.2020.01.05.ktr" becomes "cam1.2020.01.05.avi", and ".ktr"
    // becomes ".avi". Searching bytes is fine for GBK names, since the second byte of a character
    // is never 0x2E.
    const size_t dot = name.rfind('.');
    return name.substr(0, dot + 1) + "avi";
}

// Expects a fresh listing, before any conversion has changed status or progress. The folders are
// joined differently: sourceFolder comes without a final backslash and outputFolder with one.
void CheckRows(ToolRun& run, const std::string& sourceFolder, const std::string& outputFolder) {
    const std::vector<std::string> names = ExpectedNames(sourceFolder);
    const auto rows = ListViewRows(run.Process(), run.Control(1001));
    E2E_CHECK_EQ(rows.size(), names.size());
    // The smaller size keeps the index inside both vectors when the counts differ.
    for (size_t i = 0; i < std::min(rows.size(), names.size()); ++i) {
        E2E_CHECK_EQ(rows[i], (std::vector<std::string>{sourceFolder + "\\" + names[i], "准备转换",
                                                        outputFolder + ExpectedOutputName(names[i]), "0%"}));
    }
}

namespace {

E2E_SCENARIO(listing_needs_output_folder) {
    ToolRun run("needs_output", "TranscodaDouble.dll");
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    PostClick(run.MainWindow(), 1003);
    E2E_CHECK_EQ(run.AnswerMessageBox(), std::string("无效的输出目录，请重新选择"));
    // Absence can only be shown by waiting, so a passing run spends the full 1500 ms here.
    E2E_CHECK(WaitFolderBrowser(run.ProcessId(), 1500) == nullptr);
}

E2E_SCENARIO(listing_browse_and_list) {
    ToolRun run("browse_and_list", "TranscodaDouble.dll");
    const std::string source = "R:\\src", output = "R:\\out";
    ::CreateDirectoryA(source.c_str(), nullptr);
    ::CreateDirectoryA(output.c_str(), nullptr);
    // Five of these eight names end in ".ktr" in some case; the folder old.ktr created below makes
    // the sixth row. The name \x87\x5C is one GBK character whose second byte equals a backslash,
    // which catches code that splits paths byte by byte.
    for (const char* name : {"rec01.ktr", "REC02.KTR", ".ktr", "cam1.2020.01.05.ktr", "\x87\x5C.ktr", "note.txt",
                             "a.ktrx", "ktr"})
        MakeFile(source + "\\" + name);
    ::CreateDirectoryA((source + "\\old.ktr").c_str(), nullptr);
    // Would become a seventh row if the listing went into subfolders.
    MakeFile(source + "\\old.ktr\\inner.ktr");
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");

    // The output folder has to come first: choosing the source starts the listing at once, and
    // that is refused while no output folder is set.
    Browse(run, 1002, kOutputTitle, output);
    E2E_CHECK_EQ(TextOf(run.Control(1006)), output + "\\");
    Browse(run, 1003, kSourceTitle, source);
    E2E_CHECK(WaitRowCount(run, 6, 15000));
    E2E_CHECK_EQ(TextOf(run.Control(1005)), source);
    CheckRows(run, source, output + "\\");
    E2E_CHECK(MessageBoxOf(run.ProcessId()) == nullptr);

    // Text typed into the fields changes neither the listing nor its paths.
    ::SendMessageA(run.Control(1005), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("R:\\typed"));
    ::SendMessageA(run.Control(1006), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("R:\\typed"));
    Browse(run, 1003, kSourceTitle, source);
    E2E_CHECK(WaitRowCount(run, 6, 15000));
    CheckRows(run, source, output + "\\");
    E2E_CHECK_EQ(TextOf(run.Control(1005)), source);
}

// One run passes through a chain of states, each step starting from what the previous one left in
// the window, so the steps cannot be reordered freely.
E2E_SCENARIO(listing_cancel_and_roots) {
    ToolRun run("cancel_and_roots", "TranscodaDouble.dll");
    const std::string source = "R:\\src";
    ::CreateDirectoryA(source.c_str(), nullptr);
    MakeFile(source + "\\a.ktr");
    // Must stay out of the listings of R:\src and appear only when the drive root itself is the
    // source.
    MakeFile("R:\\top.ktr");
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");

    Browse(run, 1002, kOutputTitle, "", false);  // cancelled before any choice
    E2E_CHECK_EQ(TextOf(run.Control(1006)), std::string());

    Browse(run, 1002, kOutputTitle, "R:\\");  // a drive root keeps its backslash
    // The literal stands for R: and two backslashes: the root already ends in one and the tool
    // adds another. Output paths then carry both, as the a.avi check below shows.
    E2E_CHECK_EQ(TextOf(run.Control(1006)), std::string("R:\\\\"));

    Browse(run, 1003, kSourceTitle, source);
    E2E_CHECK(WaitRowCount(run, 1, 15000));
    E2E_CHECK_EQ(ListViewCell(run.Process(), run.Control(1001), 0, 2), std::string("R:\\\\a.avi"));

    // Cancelling the source browser lists the previous folder again.
    Browse(run, 1003, kSourceTitle, "", false);
    E2E_CHECK(WaitRowCount(run, 1, 15000));
    CheckRows(run, source, "R:\\\\");
    // The next click only browses: a message, the browser, no listing.
    PostClick(run.MainWindow(), 1003);
    // Here the message is followed by the browser, unlike in listing_needs_output_folder, so both
    // have to be answered before the next Browse can click.
    E2E_CHECK_EQ(run.AnswerMessageBox(), std::string("无效的输出目录，请重新选择"));
    HWND browser = WaitFolderBrowser(run.ProcessId(), 15000);
    E2E_CHECK(browser != nullptr);
    if (browser != nullptr) AnswerFolderBrowser(run.Process(), browser, "R:\\", true);
    Browse(run, 1003, kSourceTitle, "R:\\");  // a drive root as source
    E2E_CHECK(WaitRowCount(run, 1, 15000));
    // The source root brings its own backslash and the join adds a second one, the same doubling
    // as on the output side.
    E2E_CHECK_EQ(ListViewCell(run.Process(), run.Control(1001), 0, 0), std::string("R:\\\\top.ktr"));
}

E2E_SCENARIO(listing_without_recordings) {
    ToolRun run("without_recordings", "TranscodaDouble.dll");
    ::CreateDirectoryA("R:\\empty", nullptr);
    // Gives the folder a file that is not a recording, so the refusal is about missing recordings
    // and not about an empty folder.
    MakeFile("R:\\empty\\readme.txt");
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    Browse(run, 1002, kOutputTitle, "R:\\empty");
    PostClick(run.MainWindow(), 1003);
    HWND browser = WaitFolderBrowser(run.ProcessId(), 15000);
    if (browser == nullptr) return Fail("no browser");
    AnswerFolderBrowser(run.Process(), browser, "R:\\empty", true);
    E2E_CHECK_EQ(run.AnswerMessageBox(), std::string("无效的源目录，请重新选择"));
    E2E_CHECK_EQ(ListViewRowCount(run.Control(1001)), 0);
    // The field shows the chosen folder even though the listing was refused.
    E2E_CHECK_EQ(TextOf(run.Control(1005)), std::string("R:\\empty"));
}

// Opens the window with a short listing and holds it until the file named by
// the first argument exists, so a screenshot can be taken.
E2E_SCENARIO(hold_open) {
    ToolRun run("hold_open", "TranscodaDouble.dll");
    ::CreateDirectoryA("R:\\录像", nullptr);
    for (const char* name : {"通道01_20260101.ktr", "通道02_20260101.ktr", "cam3.ktr"}) MakeFile(std::string("R:\\录像\\") + name);
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    Browse(run, 1002, kOutputTitle, "R:\\");
    Browse(run, 1003, kSourceTitle, "R:\\录像");
    WaitRowCount(run, 3, 15000);
    // Written only after the wait for the rows, so whoever watches for this file finds the listing
    // in place.
    WriteFile("R:\\window-ready", "");
    const std::string done = arguments.empty() ? "R:\\shot-taken" : arguments[0];
    // The scenario also ends after 60 seconds if the file never appears.
    WaitForWindow([&]() -> HWND { return ::GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES ? HWND(1) : nullptr; },
                  60000);
}

// Benchmark: lists a folder of N recordings through the real window and
// prints the time from the browser's OK to the last row.
E2E_SCENARIO(bench_listing) {
    const int count = arguments.empty() ? 1000 : std::atoi(arguments[0].c_str());
    ToolRun run("bench", "TranscodaDouble.dll");
    // The count is part of the folder name, so runs with different counts do not mix their files.
    const std::string source = "R:\\bench" + std::to_string(count);
    ::CreateDirectoryA(source.c_str(), nullptr);
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "\\rec%06d.ktr", i);
        MakeFile(source + name);
    }
    if (!run.Start() || run.VisibleMainWindow() == nullptr) return Fail("no main window");
    Browse(run, 1002, kOutputTitle, "R:\\");
    // The browser is worked by hand instead of through Browse, because the clock has to start
    // between selecting the folder and pressing OK.
    PostClick(run.MainWindow(), 1003);
    HWND browser = WaitFolderBrowser(run.ProcessId(), 15000);
    if (browser == nullptr) return Fail("no browser");
    RemoteBuffer remote(run.Process(), source.size() + 1);
    remote.Write(0, source.c_str(), source.size() + 1);
    ::SendMessageA(browser, WM_USER + 102, TRUE, reinterpret_cast<LPARAM>(remote.At(0)));
    ::Sleep(300);
    // Started only after the selection and its 300 ms pause, so neither is part of the measured
    // time.
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    ::PostMessageA(browser, WM_COMMAND, IDOK, 0);
    // The listing runs inside one handler: the window answers again only when it is done.
    while (ListViewRowCount(run.Control(1001)) != count) ::Sleep(1);
    ::QueryPerformanceCounter(&end);
    // Ticks divided by ticks per second, times 1000: 5,000,000 ticks at 10,000,000 per second are
    // 500 ms.
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("listing %d recordings: %.0f ms\n", count, ms);
}

}  // namespace
}  // namespace e2e
