// Helpers shared by the native tests: a fresh in-memory world, an opened main
// dialog, and temporary folders holding a copy of the test-double library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ReelportDlg.h"
#include "platform/posix/TestHooks.h"
#include "ui/App.h"
#include "ui/fake/FakeUi.h"

// The window's members, as the tests read and set them (the dialog keeps
// them private and names this its friend).
struct ReelportDlgMembers {
    explicit ReelportDlgMembers(CMR_ReelportDlg& d)
        : m_hIcon(d.m_hIcon), m_converter(d.m_converter), m_fileList(d.m_fileList), m_infoList(d.m_infoList),
          m_outputDir(d.m_outputDir), m_sourceDir(d.m_sourceDir), m_sourceFiles(d.m_sourceFiles),
          m_sourceChosen(d.m_sourceChosen), m_outputDirEdit(d.m_outputDirEdit), m_sourceDirEdit(d.m_sourceDirEdit),
          m_converterHandles(d.m_converterHandles), m_jobs(d.m_jobs), m_activeCount(d.m_activeCount), m_dialog(d) {}
    void InitListControls() { m_dialog.InitListControls(); }

    HICON& m_hIcon;
    ConverterLibrary& m_converter;
    CListCtrl& m_fileList;
    CListBox& m_infoList;
    std::string& m_outputDir;
    std::string& m_sourceDir;
    std::vector<std::string>& m_sourceFiles;
    bool& m_sourceChosen;
    CEdit& m_outputDirEdit;
    CEdit& m_sourceDirEdit;
    ConverterSlots& m_converterHandles;
    std::vector<ConversionJob>& m_jobs;
    int32_t& m_activeCount;

private:
    CMR_ReelportDlg& m_dialog;
};

namespace test {

inline ReelportDlgMembers Members(CMR_ReelportDlg& dialog) { return ReelportDlgMembers(dialog); }

namespace fs = std::filesystem;

// A temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/reelport-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }
    void Touch(const std::string& name) const { std::ofstream(m_path / name) << "x"; }

private:
    fs::path m_path;
};

// An executable folder holding the given double as Transcoda.dll, with a
// script; the executable path is set so the tool looks there.
class LibraryFolder : public TempFolder {
public:
    explicit LibraryFolder(const char* doublePath, const std::string& script = "") {
        if (doublePath != nullptr) fs::copy_file(doublePath, Path() / "Transcoda.dll");
        std::ofstream(Path() / "Transcoda.script") << script;
        platform_test::SetExecutablePath(Path().string() + "\\Reelport.exe");
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream file(Path() / "Transcoda.log");
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
};

struct MainWindowTest : ::testing::Test {
    void SetUp() override {
        fake::Reset();
        fake::Env().strings[IDS_ABOUTBOX] = "&About CMR_Reelport...";
        platform_test::SetExecutablePath("");
        platform_test::LoadAttempts().clear();
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& shown : fake::Env().messageBoxes) texts.push_back(shown.text);
        return texts;
    }
    fake::Window& Window(CMR_ReelportDlg& dialog) { return fake::WindowOf(dialog); }
};

}  // namespace test
