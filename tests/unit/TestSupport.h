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

namespace test {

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
