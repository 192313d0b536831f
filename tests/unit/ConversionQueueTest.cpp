// The Convert button and the scheduler tick, against a library scripted in
// the test: every call is logged and compared with the expected sequence.
#include <cstdint>
#include <deque>
#include <map>

#include "tests/unit/TestSupport.h"

namespace {

using test::MainWindowTest;

// Drives the dialog's conversion queue one timer message at a time and compares the library calls,
// the list cells and the queued jobs with what is expected. The script and the call log live in
// one global, because the dialog calls the library through plain function pointers, which carry no
// context. The fixture resets that global, opens the dialog and then points it at the three
// scripted functions. A test adds rows, fills in the script, clicks Convert and ticks. A tick
// either starts the front job and polls it once, or polls the job already running.
struct ScriptedLibrary {
    std::deque<int32_t> creates;
    // Zero accepts the file, any other value refuses it; an empty queue accepts.
    std::deque<int32_t> ktrResults;
    std::map<int32_t, std::deque<int32_t>> percents;  // the last value repeats
    std::vector<std::string> calls;
};
ScriptedLibrary g_library;

// Hands out the scripted handles in order, then 99 once they run out, so a test that does not care
// about handles need not script them.
int32_t CONVERTER_CALL Create() {
    const int32_t handle = g_library.creates.empty() ? 99 : g_library.creates.front();
    if (!g_library.creates.empty()) g_library.creates.pop_front();
    g_library.calls.push_back("create " + std::to_string(handle));
    return handle;
}

// The call is logged whatever the result, so a refused file still leaves its "ktr" line in the
// expected sequence.
int32_t CONVERTER_CALL Convert(int32_t handle, const char* source, const char* output) {
    g_library.calls.push_back("ktr " + std::to_string(handle) + " " + source + " " + output);
    const int32_t result = g_library.ktrResults.empty() ? 0 : g_library.ktrResults.front();
    if (!g_library.ktrResults.empty()) g_library.ktrResults.pop_front();
    return result;
}

// A handle without a script reports 100 and so completes on its first poll. With {3, 50, 100} the
// polls give 3, 50, 100 and then 100 again, because the last value is never popped.
int32_t CONVERTER_CALL Percent(int32_t handle) {
    auto& sequence = g_library.percents[handle];
    const int32_t percent = sequence.empty() ? 100 : sequence.front();
    if (sequence.size() > 1) sequence.pop_front();
    g_library.calls.push_back("percent " + std::to_string(handle));
    return percent;
}

struct ConversionQueueTest : MainWindowTest {
    // The order matters: the pointers are set after the dialog is opened, and message boxes from
    // opening are cleared so that a test sees just its own.
    void SetUp() override {
        MainWindowTest::SetUp();
        g_library = ScriptedLibrary();
        fake::Open(dialog);
        fake::Env().messageBoxes.clear();
        // As after a successful start-up: the library bound and slot 0 taken.
        test::Members(dialog).m_converter.RV_AVICreatorCreate = Create;
        test::Members(dialog).m_converter.RV_KTRtoAVI = Convert;
        test::Members(dialog).m_converter.RV_AVIGetSwitchPercent = Percent;
        test::Members(dialog).m_converterHandles = {0};
    }
    // Appends rows that look like freshly listed files: "A" becomes source S\A and output O\A.
    // Rows are added after those already in the list, so the order of names is the order of
    // conversion.
    void AddRows(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const int row = test::Members(dialog).m_fileList.InsertItem(LVIF_TEXT, test::Members(dialog).m_fileList.GetItemCount(),
                                                         (std::string("S\\") + name).c_str(), 0, 0, 0, 0);
            test::Members(dialog).m_fileList.SetItemText(row, COL_STATUS, "准备转换");
            test::Members(dialog).m_fileList.SetItemText(row, COL_OUTPUT, (std::string("O\\") + name).c_str());
            test::Members(dialog).m_fileList.SetItemText(row, COL_PROGRESS, "0%");
        }
    }
    // Sends the timer message directly, so one call is one scheduler pass and no test depends on
    // real time.
    void Tick() { fake::Send(dialog, WM_TIMER, IDT_PROGRESS, 0); }
    std::string Cell(int row, int column) { return test::Members(dialog).m_fileList.GetItemText(row, column); }
    // Empties the log as it returns it, so each expectation covers just the calls made since the
    // previous one.
    std::vector<std::string> TakeCalls() { return std::exchange(g_library.calls, {}); }

    CMR_ReelportDlg dialog;
};

TEST_F(ConversionQueueTest, TwoRowsConvertOneAfterAnotherInRowOrder) {
    AddRows({"A", "B"});
    g_library.creates = {10, 11};
    g_library.percents[10] = {3, 50, 100};
    g_library.percents[11] = {100};

    fake::Click(dialog, IDC_CONVERT);
    EXPECT_EQ(Window(dialog).timerArmings, (std::vector<std::pair<UINT_PTR, UINT>>{{3000, 1000}}));
    ASSERT_EQ(test::Members(dialog).m_jobs.size(), 2u);
    EXPECT_EQ(test::Members(dialog).m_jobs[1].sourcePath, "S\\B");
    EXPECT_EQ(test::Members(dialog).m_jobs[1].outputPath, "O\\B");
    EXPECT_EQ(test::Members(dialog).m_jobs[1].row, 1);
    // A queued job holds handle -1 until a tick creates its converter; the click itself makes no
    // library call.
    EXPECT_EQ(test::Members(dialog).m_jobs[0].handle, -1);
    EXPECT_TRUE(TakeCalls().empty());

    Tick();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 10", "ktr 10 S\\A O\\A", "percent 10"}));
    // An accepted start waits once, for 1000 ms; the later polls in this test add no further
    // start.
    EXPECT_EQ(fake::Env().waits, std::vector<DWORD>{1000});
    EXPECT_EQ(Cell(0, COL_PROGRESS), "3%");
    // The new handle takes the place of the 0 that the fixture put in the slot, so there is still
    // one slot.
    EXPECT_EQ(test::Members(dialog).m_converterHandles, std::vector<int32_t>{10});
    EXPECT_EQ(test::Members(dialog).m_activeCount, 1);

    Tick();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"percent 10"});
    EXPECT_EQ(Cell(0, COL_PROGRESS), "50%");
    EXPECT_EQ(Cell(0, COL_STATUS), "准备转换");

    Tick();  // completes A; B does not start in the same tick
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"percent 10"});
    EXPECT_EQ(Cell(0, COL_PROGRESS), "100%");
    EXPECT_EQ(Cell(0, COL_STATUS), "转换完成");
    ASSERT_EQ(test::Members(dialog).m_jobs.size(), 1u);
    EXPECT_EQ(test::Members(dialog).m_jobs[0].row, 1);
    EXPECT_EQ(test::Members(dialog).m_activeCount, 0);

    Tick();
    // B's only scripted value is 100, so it is created, started, polled and completed within a
    // single tick.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 11", "ktr 11 S\\B O\\B", "percent 11"}));
    EXPECT_EQ(Cell(1, COL_STATUS), "转换完成");

    Tick();  // the queue is empty: nothing is called
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(test::Members(dialog).m_jobs.empty());
}

TEST_F(ConversionQueueTest, ProgressIsShownAsReportedAndOnlyOneHundredOrMoreCompletes) {
    // The number is displayed unclamped, even at 150 or INT32_MIN. The sign and the threshold
    // decide the outcome: below 0 fails, 0 to 99 goes on, 100 and above completes.
    const struct {
        int32_t percent;
        const char* shown;
        const char* status;  // after the poll; "准备转换" means still running
    } cases[] = {{99, "99%", "准备转换"},   {100, "100%", "转换完成"}, {150, "150%", "转换完成"},
                 {0, "0%", "准备转换"},     {-1, "-1%", "转换出错"},   {-7, "-7%", "转换出错"},
                 {INT32_MIN, "-2147483648%", "转换出错"}};
    for (const auto& c : cases) {
        // Each case checks row 0, the whole queue and the total of debug lines, so it needs a new
        // start; the first case is therefore set up twice.
        SetUp();
        AddRows({"A"});
        g_library.creates = {7};
        g_library.percents[7] = {c.percent};
        fake::Click(dialog, IDC_CONVERT);
        Tick();
        // The second tick polls a running job again, but must leave a finished or failed one as it
        // was: a failure is still reported exactly once.
        Tick();
        const bool running = std::string(c.status) == "准备转换";
        EXPECT_EQ(Cell(0, COL_PROGRESS), c.shown) << c.percent;
        EXPECT_EQ(Cell(0, COL_STATUS), c.status) << c.percent;
        EXPECT_EQ(test::Members(dialog).m_jobs.empty(), !running) << c.percent;
        EXPECT_EQ(test::Members(dialog).m_activeCount, running ? 1 : 0) << c.percent;
        EXPECT_EQ(fake::Env().debugOutput.size(), c.percent < 0 ? 1u : 0u) << c.percent;
    }
}

TEST_F(ConversionQueueTest, AFailureReportedWhileRunningRetiresTheJobAndTheNextStartsOnTheNextTick) {
    AddRows({"A", "B", "C"});
    g_library.creates = {1, 2, 3};
    g_library.percents[1] = {-1};         // fails on the first poll
    g_library.percents[2] = {30, 60, -1};  // fails after some progress
    fake::Click(dialog, IDC_CONVERT);

    Tick();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 1", "ktr 1 S\\A O\\A", "percent 1"}));
    EXPECT_EQ(Cell(0, COL_PROGRESS), "-1%");
    EXPECT_EQ(Cell(0, COL_STATUS), "转换出错");
    EXPECT_EQ(test::Members(dialog).m_activeCount, 0);

    Tick();  // B starts on the next tick, not in the one that saw A fail
    Tick();
    Tick();
    // B's three ticks read 30, 60 and -1. Its converter is created just once, and the last poll
    // retires it.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 2", "ktr 2 S\\B O\\B", "percent 2", "percent 2",
                                                    "percent 2"}));
    EXPECT_EQ(Cell(1, COL_PROGRESS), "-1%");
    EXPECT_EQ(Cell(1, COL_STATUS), "转换出错");
    EXPECT_EQ(fake::Env().debugOutput, (std::vector<std::string>{"转换出错", "转换出错"}));

    Tick();  // neither failed handle is polled again
    // C has no script, so its first poll gives 100: two failures before it do not stop the batch.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 3", "ktr 3 S\\C O\\C", "percent 3"}));
    EXPECT_EQ(Cell(2, COL_STATUS), "转换完成");
    EXPECT_TRUE(test::Members(dialog).m_jobs.empty());
}

TEST_F(ConversionQueueTest, EmptyListAndRepeatedPresses) {
    // Pressing Convert on an empty list queues nothing but still arms the timer, which accounts
    // for the first of the three armings below.
    fake::Click(dialog, IDC_CONVERT);
    Tick();
    EXPECT_TRUE(test::Members(dialog).m_jobs.empty());
    EXPECT_TRUE(TakeCalls().empty());

    AddRows({"A", "B"});
    fake::Click(dialog, IDC_CONVERT);
    fake::Click(dialog, IDC_CONVERT);
    // The second press does not queue rows that are already waiting, so there are two jobs and not
    // four.
    EXPECT_EQ(test::Members(dialog).m_jobs.size(), 2u);
    // Every press re-arms the same timer, so its period starts anew.
    EXPECT_EQ(Window(dialog).timerArmings,
              (std::vector<std::pair<UINT_PTR, UINT>>{{3000, 1000}, {3000, 1000}, {3000, 1000}}));
}

TEST_F(ConversionQueueTest, ARefusedFileIsMarkedAndTheBatchGoesOn) {
    AddRows({"A", "B", "C"});
    g_library.creates = {1, 2, 3};
    // The results are used up in starting order, so the 5 falls to B.
    g_library.ktrResults = {0, 5, 0};
    fake::Click(dialog, IDC_CONVERT);
    Tick();  // A starts and completes
    Tick();  // B is refused
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 1", "ktr 1 S\\A O\\A", "percent 1", "create 2",
                                                    "ktr 2 S\\B O\\B"}));
    EXPECT_EQ(fake::Env().debugOutput, std::vector<std::string>{"转换出错"});
    EXPECT_EQ(Cell(1, COL_STATUS), "转换出错");
    // A refused file is never polled, so its progress keeps the value it was listed with, unlike a
    // failed poll, which shows the negative number.
    EXPECT_EQ(Cell(1, COL_PROGRESS), "0%");
    EXPECT_EQ(fake::Env().waits.size(), 1u) << "a refused start does not wait";
    EXPECT_EQ(test::Members(dialog).m_activeCount, 0);
    Tick();  // C starts on the next tick
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 3", "ktr 3 S\\C O\\C", "percent 3"}));
    EXPECT_EQ(Cell(2, COL_STATUS), "转换完成");
}

TEST_F(ConversionQueueTest, AConverterThatCannotBeCreatedIsNeverUsed) {
    AddRows({"A", "B"});
    g_library.creates = {-3, 4};
    fake::Click(dialog, IDC_CONVERT);
    Tick();
    // A negative handle ends the job at once: it is passed to neither the conversion nor the
    // progress call, and B gets its own converter on the next tick.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"create -3"});
    EXPECT_EQ(Cell(0, COL_STATUS), "转换出错");
    EXPECT_EQ(fake::Env().debugOutput, std::vector<std::string>{"转换出错"});
    Tick();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 4", "ktr 4 S\\B O\\B", "percent 4"}));
}

TEST_F(ConversionQueueTest, WithoutAConverterSlotNothingStartsAndTheUserIsTold) {
    // An empty slot list is the state in which no converter is available. The click still queues
    // the job and arms the timer, and the ticks leave the job waiting instead of marking it as
    // failed.
    test::Members(dialog).m_converterHandles.clear();
    AddRows({"A"});
    fake::Click(dialog, IDC_CONVERT);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"加载动态库Transcoda.dll失败"});
    EXPECT_EQ(test::Members(dialog).m_jobs.size(), 1u);
    EXPECT_EQ(Window(dialog).timerArmings.size(), 1u);
    Tick();
    Tick();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Cell(0, COL_PROGRESS), "0%");
    EXPECT_EQ(Cell(0, COL_STATUS), "准备转换");
}

TEST_F(ConversionQueueTest, ConvertWhileRunningKeepsTheRunningJobInFront) {
    AddRows({"A", "B"});
    g_library.creates = {1, 2};
    g_library.percents[1] = {10, 20, 100};
    fake::Click(dialog, IDC_CONVERT);
    Tick();  // A runs
    // Discards the start of A and its first poll, which used up the 10, so that the next check
    // sees later calls alone.
    TakeCalls();

    fake::Click(dialog, IDC_CONVERT);
    ASSERT_EQ(test::Members(dialog).m_jobs.size(), 2u) << "A stays, B queues, A is not queued a second time";
    // The running job must keep its handle, or the following ticks would create a second converter
    // for A instead of polling the first.
    EXPECT_EQ(test::Members(dialog).m_jobs[0].handle, 1);
    EXPECT_EQ(test::Members(dialog).m_jobs[1].outputPath, "O\\B");
    EXPECT_EQ(test::Members(dialog).m_activeCount, 1);

    Tick();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"percent 1"});
    EXPECT_EQ(Cell(0, COL_PROGRESS), "20%");
    // This tick reads 100 and completes A; the one after it starts B.
    Tick();
    Tick();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"percent 1", "create 2", "ktr 2 S\\B O\\B", "percent 2"}));
}

TEST_F(ConversionQueueTest, ANewListingDuringABatchLeavesTheJobsAlone) {
    AddRows({"A", "B", "C"});
    g_library.creates = {1, 2, 3};
    fake::Click(dialog, IDC_CONVERT);
    // Each job carries its own paths and row number from the click, so the conversions go on with
    // A, B and C although the list now shows X.
    test::Members(dialog).m_fileList.DeleteAllItems();
    AddRows({"X"});
    Tick();
    Tick();
    Tick();  // C's row no longer exists: its writes change nothing
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"create 1", "ktr 1 S\\A O\\A", "percent 1", "create 2",
                                                    "ktr 2 S\\B O\\B", "percent 2", "create 3",
                                                    "ktr 3 S\\C O\\C", "percent 3"}));
    // The writes for B and C aim at rows 1 and 2, which are gone, and must not add rows.
    EXPECT_EQ(test::Members(dialog).m_fileList.GetItemCount(), 1);
    EXPECT_EQ(Cell(0, COL_SOURCE), "S\\X");
    EXPECT_EQ(Cell(0, COL_STATUS), "转换完成");  // row 0 now shows X, and A's completion went there
}

TEST_F(ConversionQueueTest, OtherTimersChangeNothingAndTicksGoOnToTheDefaultHandling) {
    AddRows({"A"});
    fake::Click(dialog, IDC_CONVERT);
    // A different timer id must not start the waiting job, whose handle therefore stays -1. The
    // result is false for both ids, even when the tick has done its work.
    EXPECT_FALSE(fake::Send(dialog, WM_TIMER, 3001, 0));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(test::Members(dialog).m_jobs[0].handle, -1);
    EXPECT_FALSE(fake::Send(dialog, WM_TIMER, IDT_PROGRESS, 0));
    EXPECT_FALSE(TakeCalls().empty());
}

TEST_F(ConversionQueueTest, ConvertingAgainRequeuesCompletedRows) {
    AddRows({"A"});
    g_library.creates = {1, 2};
    g_library.percents[2] = {40};
    fake::Click(dialog, IDC_CONVERT);
    Tick();
    EXPECT_EQ(Cell(0, COL_STATUS), "转换完成");
    fake::Click(dialog, IDC_CONVERT);
    Tick();
    EXPECT_EQ(Cell(0, COL_PROGRESS), "40%");
    // The status is still the one from the first run: neither the new press nor a poll at 40%
    // rewrites it.
    EXPECT_EQ(Cell(0, COL_STATUS), "转换完成");
    // The log is not taken in this test, so it holds both runs: entries 0 to 2 are the first run,
    // 3 creates converter 2 and 4 starts the same file again.
    EXPECT_EQ(g_library.calls[4], "ktr 2 S\\A O\\A");
}

}  // namespace
