// The library start-up sequence, run by the dialog's initialisation against a
// real shared-object double of the library.
#include "tests/unit/TestSupport.h"

namespace {

using test::LibraryFolder;
using test::MainWindowTest;

// One start-up run: the library double and the script that sets its return values, followed by the
// exact messages, stored handles and library calls expected. A null library means none is put in
// place.
struct StartupCase {
    const char* name;
    const char* library;
    std::string script;
    std::vector<std::string> messages;
    std::vector<int32_t> handles;
    std::vector<std::string> calls;
};

TEST_F(MainWindowTest, StartUpOutcomes) {
    const std::string loadFailed = "加载动态库Transcoda.dll失败";
    // A failed init is reported but create still runs, and its 5 is kept as the handle; a create
    // result of -1 is not stored. A missing entry point rules the library out before anything in
    // it is called, even if start-up would not have used it.
    const StartupCase cases[] = {
        {"normal", DOUBLE_FULL, "", {}, {0}, {"RV_AVICreatorInit -> 0", "RV_AVICreatorCreate -> 0"}},
        {"init fails, create 5", DOUBLE_FULL, "init 7\ncreate 5\n", {"Transcoda.dll初始化错误"}, {5},
         {"RV_AVICreatorInit -> 7", "RV_AVICreatorCreate -> 5"}},
        {"create fails", DOUBLE_FULL, "create -1\n", {"error happend"}, {},
         {"RV_AVICreatorInit -> 0", "RV_AVICreatorCreate -> -1"}},
        {"no library", nullptr, "", {loadFailed}, {}, {}},
        {"lacks the last entry point", DOUBLE_NO_PERCENT, "", {loadFailed}, {}, {}},
        {"lacks an entry point never called", DOUBLE_NO_PUTDATA, "", {loadFailed}, {}, {}},
    };
    for (const StartupCase& c : cases) {
        // Resets the fake environment for every case, since otherwise messages from the one before
        // would be counted.
        SetUp();
        // The library has to be in place before Open, which loads it.
        LibraryFolder folder(c.library, c.script);
        CMR_ReelportDlg dialog;
        fake::Open(dialog);
        EXPECT_EQ(MessageTexts(), c.messages) << c.name;
        EXPECT_EQ(test::Members(dialog).m_converterHandles, c.handles) << c.name;
        EXPECT_EQ(folder.Log(), c.calls) << c.name;
        for (const auto& shown : fake::Env().messageBoxes) {
            EXPECT_EQ(shown.caption, "Reelport") << c.name;
            EXPECT_EQ(shown.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION)) << c.name;
        }
        // The window is laid out whatever happened.
        EXPECT_EQ(Window(dialog).text, "Reelport工具") << c.name;
        EXPECT_EQ(Window(dialog).Child(IDC_FILE_LIST).columns.size(), 4u) << c.name;
    }
}

}  // namespace
