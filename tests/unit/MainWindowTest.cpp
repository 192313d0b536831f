/*
 * Drives the main dialog and the application object against a simulated window environment: start
 * values, layout, system menu, painting and the modal run. After opening a dialog, which runs its
 * initialisation, tests send it messages or clicks and read what the environment recorded. Records
 * pile up from opening onwards, so tests clear them before a step whose effects they count.
 * Changes that initialisation should see, such as missing strings, have to be made before the
 * dialog opens.
 */
#include "app/ReelportApp.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::MainWindowTest;

TEST_F(MainWindowTest, ConstructionGivesTheStartValues) {
    CMR_ReelportDlg dialog;
    EXPECT_EQ(dialog.TemplateId(), 102u);
    EXPECT_EQ(test::Members(dialog).m_activeCount, 0);
    EXPECT_TRUE(test::Members(dialog).m_sourceChosen);
    EXPECT_NE(test::Members(dialog).m_hIcon, nullptr);
    EXPECT_TRUE(test::Members(dialog).m_outputDir.empty() && test::Members(dialog).m_sourceDir.empty() && test::Members(dialog).m_sourceFiles.empty());
    EXPECT_TRUE(test::Members(dialog).m_converterHandles.empty() && test::Members(dialog).m_jobs.empty());
    EXPECT_EQ(test::Members(dialog).m_converter.module, nullptr);
}

TEST_F(MainWindowTest, InitialisationLaysOutTheWindow) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    fake::Window& window = Window(dialog);

    EXPECT_EQ(window.text, "Reelport工具");
    EXPECT_EQ(window.Child(IDC_INFO_LIST).lines,
              (std::vector<std::string>{
                  "QM系列录像文件转换ASF格式工具", "使用步骤:", "1.点击【设置输出目录】按钮选择转换后的录像文件保存目录。",
                  "2.点击【源目录】按钮选择一个录像文件目录，程序会自动添加所有的KTR格式的录像文件加入到列表中。",
                  "3.点击【转换】按钮进行转换，如果文件很大或很多，则需要一定时间，请耐心等待。"}));

    const auto& columns = window.Child(IDC_FILE_LIST).columns;
    ASSERT_EQ(columns.size(), 4u);
    const std::pair<const char*, int> expected[] = {{"原文件路径", 400}, {"状态", 80}, {"输出路径", 400}, {"转换进度", 80}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[i].header, expected[i].first);
        EXPECT_EQ(columns[i].width, expected[i].second);
        EXPECT_EQ(columns[i].format, LVCFMT_CENTER);
        EXPECT_EQ(columns[i].subItem, -1);
    }
    EXPECT_TRUE(window.Child(IDC_FILE_LIST).rows.empty());

    ASSERT_EQ(window.systemMenu.size(), 2u);
    EXPECT_EQ(window.systemMenu[0].flags, MF_SEPARATOR);
    EXPECT_EQ(window.systemMenu[1].flags, MF_STRING);
    // Windows uses the low four bits of system command values itself, so an added item's ID must
    // have them clear, as 0x0010 does.
    EXPECT_EQ(window.systemMenu[1].commandId, 0x0010u);
    EXPECT_EQ(window.systemMenu[1].text, "&About CMR_Reelport...");

    ASSERT_EQ(window.sent.size(), 2u);
    EXPECT_EQ(window.sent[0].message, WM_SETICON);
    EXPECT_EQ(window.sent[0].wParam, static_cast<WPARAM>(ICON_BIG));
    EXPECT_EQ(window.sent[1].wParam, static_cast<WPARAM>(ICON_SMALL));
    EXPECT_EQ(window.sent[1].lParam, reinterpret_cast<LPARAM>(test::Members(dialog).m_hIcon));

    // Every control is bound to its own wrapper.
    EXPECT_EQ(test::Members(dialog).m_fileList.GetSafeHwnd(), &window.Child(IDC_FILE_LIST));
    EXPECT_EQ(test::Members(dialog).m_infoList.GetSafeHwnd(), &window.Child(IDC_INFO_LIST));
    EXPECT_EQ(test::Members(dialog).m_outputDirEdit.GetSafeHwnd(), &window.Child(IDC_OUTPUT_DIR));
    EXPECT_EQ(test::Members(dialog).m_sourceDirEdit.GetSafeHwnd(), &window.Child(IDC_SOURCE_DIR));
}

TEST_F(MainWindowTest, ExtendedStylesAreAddedToThoseTheListHas) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    fake::Window& list = Window(dialog).Child(IDC_FILE_LIST);
    EXPECT_EQ(list.extendedStyle, static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    // A style bit the dialog does not set itself: OR-ing in 0x21 must give 0x25, whereas
    // overwriting the styles would lose the 0x4.
    list.extendedStyle = 0x4;
    test::Members(dialog).InitListControls();
    EXPECT_EQ(list.extendedStyle, 0x4u | 0x21u);
}

TEST_F(MainWindowTest, NoAboutItemWithoutItsTextOrWithoutASystemMenu) {
    // The About text is looked up during initialisation, so the strings must be gone before Open.
    // The window title checked at the end shows that the rest of the set-up still runs.
    fake::Env().strings.clear();
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    EXPECT_TRUE(Window(dialog).systemMenu.empty());
    EXPECT_EQ(Window(dialog).text, "Reelport工具");
}

TEST_F(MainWindowTest, SystemCommandsInTheAboutRangeOpenTheAboutBox) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    // Only bits 4 to 15 decide: masked with 0xFFF0, the commands 0x001F, 0x10010 and 0xFFFF0015
    // all become 0x0010. 0x0020 and 0xF060, the system's close command, keep their values and
    // 0x000F becomes 0, so these three must be left unhandled for default processing.
    const struct {
        UINT command;
        bool opensAbout;
    } cases[] = {{0x0010, true}, {0x001F, true}, {0x10010, true}, {0xFFFF0015, true},
                 {0x0020, false}, {0x000F, false}, {0xF060, false}};
    for (const auto& c : cases) {
        fake::Env().modalTemplates.clear();
        const bool handled = fake::Send(dialog, WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(handled, c.opensAbout) << std::hex << c.command;
        EXPECT_EQ(fake::Env().modalTemplates, c.opensAbout ? std::vector<UINT>{IDD_ABOUTBOX} : std::vector<UINT>{})
            << std::hex << c.command;
    }
    EXPECT_FALSE(fake::Ended(dialog)) << "the About box leaves the main window open";
}

TEST_F(MainWindowTest, EnterDoesNothingAndCancelEndsTheDialog) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    // The click counts as handled, yet the dialog stays open; MFC's default for IDOK would end it.
    EXPECT_TRUE(fake::Click(dialog, IDOK));
    EXPECT_FALSE(fake::Ended(dialog));
    EXPECT_TRUE(fake::Click(dialog, IDCANCEL));
    int result = 0;
    EXPECT_TRUE(fake::Ended(dialog, &result));
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MainWindowTest, MinimisedPaintingCentresTheIconWithTruncatingDivision) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    fake::Window& window = Window(dialog);
    EXPECT_FALSE(fake::Send(dialog, WM_PAINT, 0, 0)) << "an open window paints as a plain dialog";
    EXPECT_TRUE(fake::Env().iconsDrawn.empty());

    window.iconic = true;
    // Across, (160 - 32 + 1) / 2 is 129 / 2, or 64. Down, (28 - 32 + 1) / 2 is -3 / 2, which
    // integer division truncates to -1; rounding down would give -2.
    window.client = {0, 0, 160, 28};
    fake::Env().systemMetrics = {{SM_CXICON, 32}, {SM_CYICON, 32}};
    // Drops the WM_SETICON messages sent while opening, so that the count below covers painting
    // alone.
    window.sent.clear();
    EXPECT_TRUE(fake::Send(dialog, WM_PAINT, 0, 0));
    ASSERT_EQ(fake::Env().iconsDrawn.size(), 1u);
    EXPECT_EQ(fake::Env().iconsDrawn[0].x, 64);
    EXPECT_EQ(fake::Env().iconsDrawn[0].y, -1);
    EXPECT_EQ(fake::Env().iconsDrawn[0].icon, test::Members(dialog).m_hIcon);
    ASSERT_EQ(window.sent.size(), 1u);
    EXPECT_EQ(window.sent[0].message, WM_ICONERASEBKGND);
    EXPECT_EQ(fake::Env().paintsBegun, 1);
    EXPECT_EQ(fake::Env().paintsEnded, 1);
}

TEST_F(MainWindowTest, DragIconIsTheWindowIcon) {
    CMR_ReelportDlg dialog;
    fake::Open(dialog);
    LRESULT result = 0;
    // Calls OnMessage directly because the icon handle comes back in the result, which the bool
    // from fake::Send does not carry.
    EXPECT_TRUE(dialog.OnMessage(WM_QUERYDRAGICON, 0, 0, result));
    EXPECT_EQ(result, reinterpret_cast<LRESULT>(test::Members(dialog).m_hIcon));
}

TEST_F(MainWindowTest, InitInstanceRunsTheMainDialogModallyAndReturnsFalse) {
    CMR_ReelportApp app;
    CWnd* mainDuringRun = nullptr;
    bool visibleDuringRun = false;
    // Stands in for the modal message loop. It samples the main window and its visibility while
    // the dialog is running, then ends the dialog so that InitInstance can return.
    fake::Env().modalLoop = [&](CDialog& dialog) {
        mainDuringRun = app.m_pMainWnd;
        visibleDuringRun = fake::WindowOf(dialog).visible;
        dialog.EndDialog(IDCANCEL);
    };
    // FALSE tells MFC to quit instead of entering the application's message loop, since the
    // program's work is over once the main dialog has closed.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_TRUE(fake::Env().commonControlsInitialised);
    EXPECT_EQ(app.RegistryKey(), "Local AppWizard-Generated Applications");
    EXPECT_EQ(fake::Env().modalTemplates, std::vector<UINT>{IDD_MAIN_DIALOG});
    EXPECT_NE(mainDuringRun, nullptr);
    EXPECT_TRUE(visibleDuringRun);
    // The library could not be loaded (no executable path): its message came
    // before the window was shown.
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{"加载动态库Transcoda.dll失败"});
    EXPECT_FALSE(fake::Env().messageBoxes[0].ownerVisible);
}

}  // namespace
