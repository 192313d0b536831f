/*
 * Checks how matching files are found and output names formed, and what the two browse buttons do
 * to the dialog. The dialog tests queue folder answers, click a button, then compare members, edit
 * fields, list rows and messages. m_sourceChosen links one source click to the next: a fruitless
 * browse clears it, and the following click then only complains and browses. Listing needs an
 * output folder chosen first.
 */
#include <dirent.h>

#include <algorithm>

#include "batch/SourceScan.h"
#include "tests/unit/TestSupport.h"

namespace {

using fake::FolderAnswer;
using test::MainWindowTest;
using test::TempFolder;

const char kInvalidOutput[] = "无效的输出目录，请重新选择";
const char kInvalidFolder[] = "无效的目录，请重新选择";
const char kInvalidSource[] = "无效的源目录，请重新选择";
// The second byte equals an ASCII backslash, so names holding it show whether code working on
// bytes mistakes half a character for a path separator.
const std::string kTrailBackslash = "\x87\x5C";  // 嘰 in GBK

TEST(OutputNameFor, KeepsEverythingUpToTheLastDot) {
    const std::pair<std::string, std::string> cases[] = {
        {"rec01.ktr", "rec01.avi"},
        {"cam1.2020.01.05.ktr", "cam1.2020.01.05.avi"},
        {"REC02.KTR", "REC02.avi"},
        {".ktr", ".avi"},
        {"noextension", "avi"},
        {kTrailBackslash + ".ktr", kTrailBackslash + ".avi"},
    };
    for (const auto& [name, output] : cases) EXPECT_EQ(OutputNameFor(name), output) << name;
}

// readdir promises no sorted order, so the expected list is taken from the same folder instead of
// being written out by hand. The result also holds the . and .. entries, which the caller filters
// out. The folder must exist.
std::vector<std::string> EnumerationOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (dirent* entry = readdir(directory)) names.push_back(entry->d_name);
    closedir(directory);
    return names;
}

TEST(ScanFolder, ListsMatchingEntriesInEnumerationOrderWithoutEnteringSubFolders) {
    TempFolder folder;
    for (const char* name : {"rec01.ktr", "REC02.KTR", ".ktr", "cam1.2020.01.05.ktr", "note.txt", "a.ktrx", "ktr", "b.Ktr"})
        folder.Touch(name);
    folder.Touch(kTrailBackslash + ".ktr");
    test::fs::create_directory(folder.Path() / "old.ktr");
    std::ofstream(folder.Path() / "old.ktr" / "inner.ktr") << "x";

    const std::vector<std::string> found = ScanFolder(folder.Path().string(), "ktr");

    std::vector<std::string> expected;
    for (const std::string& name : EnumerationOrder(folder.Path().string())) {
        const bool matches = name == "rec01.ktr" || name == "REC02.KTR" || name == ".ktr" ||
                             name == "cam1.2020.01.05.ktr" || name == "b.Ktr" || name == "old.ktr" ||
                             name == kTrailBackslash + ".ktr";
        if (matches) expected.push_back(name);
    }
    // Guards the comparison below against a wrong filter: of the eight names touched in the loop,
    // note.txt, a.ktrx and ktr drop out, leaving five, and the GBK name and the old.ktr folder
    // make seven.
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(found, expected);
}

TEST(ScanFolder, FindsNothingForAnEmptyOrMissingFolder) {
    EXPECT_TRUE(ScanFolder("", "ktr").empty());
    EXPECT_TRUE(ScanFolder("/nonexistent/reelport", "ktr").empty());
    TempFolder empty;
    EXPECT_TRUE(ScanFolder(empty.Path().string(), "ktr").empty());
}

struct FolderSelectionTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        fake::Open(dialog);
        fake::Env().messageBoxes.clear();  // the library's start-up message
    }
    // Answers queue up for later browses; a browse that finds the queue empty counts as cancelled,
    // which several tests rely on by clicking without an answer.
    void Answer(FolderChoice choice, const std::string& path = "") {
        fake::Env().folderAnswers.push_back(FolderAnswer{choice, path});
    }
    std::string Field(int id) { return Window(dialog).Child(id).text; }
    const std::vector<std::vector<std::string>>& Rows() { return Window(dialog).Child(IDC_FILE_LIST).rows; }
    void ChooseOutput(const std::string& path) {
        Answer(FolderChoice::Chosen, path);
        fake::Click(dialog, IDC_BROWSE_OUTPUT);
    }

    CMR_ReelportDlg dialog;
};

TEST_F(FolderSelectionTest, OutputBrowseEffects) {
    fake::Click(dialog, IDC_BROWSE_OUTPUT);  // cancelled before any choice
    EXPECT_EQ(fake::Env().folderTitles, std::vector<std::string>{"请选择需转换后存放文件的目录："});
    EXPECT_EQ(test::Members(dialog).m_outputDir, "");
    EXPECT_EQ(Field(IDC_OUTPUT_DIR), "");

    ChooseOutput("D:\\out");
    EXPECT_EQ(test::Members(dialog).m_outputDir, "D:\\out\\");
    EXPECT_EQ(Field(IDC_OUTPUT_DIR), "D:\\out\\");

    Answer(FolderChoice::NoPath);
    fake::Click(dialog, IDC_BROWSE_OUTPUT);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kInvalidFolder});
    EXPECT_EQ(test::Members(dialog).m_outputDir, "D:\\out\\");
    EXPECT_EQ(Field(IDC_OUTPUT_DIR), "D:\\out\\");

    ChooseOutput("D:\\");  // a drive root comes with its backslash
    // A backslash is appended whatever the path ends with, so a drive root is stored with two.
    EXPECT_EQ(test::Members(dialog).m_outputDir, "D:\\\\");
}

TEST_F(FolderSelectionTest, SourceClickWithoutOutputFolderOnlyComplains) {
    // This marker row shows that the refused click leaves the list alone instead of clearing it.
    Window(dialog).Child(IDC_FILE_LIST).rows = {{"kept", "", "", ""}};
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kInvalidOutput});
    EXPECT_TRUE(fake::Env().folderTitles.empty());
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(test::Members(dialog).m_sourceChosen);
}

TEST_F(FolderSelectionTest, ListingWritesEveryCellOfEveryRow) {
    TempFolder source;
    source.Touch("rec01.ktr");
    source.Touch("REC02.KTR");
    source.Touch("other.txt");
    ChooseOutput("D:\\out");
    Answer(FolderChoice::Chosen, source.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);

    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(fake::Env().folderTitles.back(), "请选择源文件目录：");
    EXPECT_TRUE(test::Members(dialog).m_sourceChosen);
    EXPECT_EQ(Field(IDC_SOURCE_DIR), source.Path().string());
    ASSERT_EQ(test::Members(dialog).m_sourceFiles.size(), 2u);
    ASSERT_EQ(Rows().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Names come from m_sourceFiles because the enumeration order of the two files is not
        // fixed; the rows must follow that same order.
        const std::string& name = test::Members(dialog).m_sourceFiles[i];
        EXPECT_EQ(Rows()[i], (std::vector<std::string>{source.Path().string() + "\\" + name, "准备转换",
                                                       "D:\\out\\" + OutputNameFor(name), "0%"}));
    }
    // Drawing is switched off once for the whole fill, not once per row, and must be back on
    // afterwards.
    EXPECT_EQ(Window(dialog).Child(IDC_FILE_LIST).redrawOffCount, 1);
    EXPECT_TRUE(Window(dialog).Child(IDC_FILE_LIST).redraw);

    // Listing the same folder again gives the same rows.
    const auto first = Rows();
    // The saved rows are a copy, although Rows returns a reference, so the second listing cannot
    // change what it is compared with.
    Answer(FolderChoice::Chosen, source.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    EXPECT_EQ(Rows(), first);
}

TEST_F(FolderSelectionTest, CancelledSourceBrowseRelistsThePreviousFolderThenTheNextClickOnlyBrowses) {
    TempFolder first, second;
    first.Touch("a.ktr");
    second.Touch("b.ktr");
    ChooseOutput("D:\\out");
    Answer(FolderChoice::Chosen, first.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);

    fake::Click(dialog, IDC_BROWSE_SOURCE);  // cancelled: the previous folder is listed again
    // The cancel clears the flag but keeps m_sourceDir, which is why the first folder is listed
    // again.
    EXPECT_FALSE(test::Members(dialog).m_sourceChosen);
    EXPECT_EQ(Field(IDC_SOURCE_DIR), first.Path().string());
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][0], first.Path().string() + "\\a.ktr");

    // With the last browse fruitless, a click complains and browses without listing.
    Answer(FolderChoice::Chosen, second.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kInvalidOutput});
    EXPECT_TRUE(test::Members(dialog).m_sourceChosen);
    // The new folder is stored but not yet shown: the field and rows keep the first folder until
    // the next click.
    EXPECT_EQ(test::Members(dialog).m_sourceDir, second.Path().string());
    EXPECT_EQ(Field(IDC_SOURCE_DIR), first.Path().string());
    EXPECT_EQ(Rows()[0][0], first.Path().string() + "\\a.ktr");

    Answer(FolderChoice::Chosen, second.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][0], second.Path().string() + "\\b.ktr");
}

TEST_F(FolderSelectionTest, FailedSourceChoicesAndEmptyFolders) {
    TempFolder empty;
    ChooseOutput("D:\\out");

    fake::Click(dialog, IDC_BROWSE_SOURCE);  // cancelled, no previous folder
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kInvalidSource});
    EXPECT_TRUE(Rows().empty());

    fake::Env().messageBoxes.clear();
    Answer(FolderChoice::Chosen, empty.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);  // first branch: complains, browses
    Answer(FolderChoice::Chosen, empty.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);  // lists: nothing there
    // The earlier cancel had cleared m_sourceChosen, so the first click gives the output message
    // and only the second reaches the listing, which finds no file.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kInvalidOutput, kInvalidSource}));
    EXPECT_EQ(Field(IDC_SOURCE_DIR), empty.Path().string());
    EXPECT_TRUE(test::Members(dialog).m_sourceFiles.empty());

    fake::Env().messageBoxes.clear();
    Answer(FolderChoice::NoPath);
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    // One click gives both messages: the browse turns down the choice, then the stored empty
    // folder is listed again and yields nothing.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kInvalidFolder, kInvalidSource}));
    EXPECT_FALSE(test::Members(dialog).m_sourceChosen);
    EXPECT_EQ(test::Members(dialog).m_sourceDir, empty.Path().string());
}

TEST_F(FolderSelectionTest, LongNamesAndTypedFieldTextChangeNothing) {
    TempFolder source;
    const std::string longName = std::string(200, 'n') + ".ktr";
    source.Touch(longName);
    ChooseOutput("D:\\" + std::string(150, 'o'));
    // Paths are built from the stored members, so text put into the edit fields must not reach the
    // rows.
    Window(dialog).Child(IDC_OUTPUT_DIR).text = "typed by the user";
    Window(dialog).Child(IDC_SOURCE_DIR).text = "typed by the user";
    Answer(FolderChoice::Chosen, source.Path().string());
    fake::Click(dialog, IDC_BROWSE_SOURCE);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0][0], source.Path().string() + "\\" + longName);
    EXPECT_EQ(Rows()[0][2], "D:\\" + std::string(150, 'o') + "\\" + std::string(200, 'n') + ".avi");
    // 3 for the drive, 150 for the folder, 1 backslash and 204 for the name make 358 bytes, none
    // of which may be cut off.
    EXPECT_GT(Rows()[0][2].size(), 260u);
}

}  // namespace
