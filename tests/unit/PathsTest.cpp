/*
 * Checks that folder and file title are split off a path correctly when a GBK character's second
 * byte looks like a backslash, when there is no folder, and when a folder name holds a dot.
 */
#include <gtest/gtest.h>

#include "converter/ConverterLibrary.h"
#include "platform/Paths.h"

namespace {

// 嘰 in GBK is 0x87 0x5C: its trail byte is a backslash.
const std::string kTrailBackslash = "\x87\x5C";

TEST(ConverterLibraryPath, IsTheExecutablesFolderPlusTheLibraryName) {
    // Without a separator the folder is empty, yet the joining backslash is still added. In the
    // last two rows the file name's 0x5C byte belongs to a character and must not split the name.
    const struct {
        std::string executable;
        std::string library;
    } cases[] = {
        {"C:\\Tools\\Reelport.exe", "C:\\Tools\\Transcoda.dll"},
        {"C:\\Reelport.exe", "C:\\Transcoda.dll"},
        {"Reelport.exe", "\\Transcoda.dll"},
        {"", "\\Transcoda.dll"},
        {"C:\\" + kTrailBackslash + "\\Reelport.exe", "C:\\" + kTrailBackslash + "\\Transcoda.dll"},
        {"C:\\Tools\\" + kTrailBackslash + ".exe", "C:\\Tools\\Transcoda.dll"},
        {kTrailBackslash + ".exe", "\\Transcoda.dll"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConverterLibraryPath(c.executable), c.library) << c.executable;
}

TEST(FileTitle, DropsFolderAndExtension) {
    EXPECT_EQ(FileTitle("C:\\Tools\\Reelport.exe"), "Reelport");
    EXPECT_EQ(FileTitle("Reelport.exe"), "Reelport");
    EXPECT_EQ(FileTitle("C:\\a.b\\tool"), "tool");
    EXPECT_EQ(FileTitle("C:\\Tools\\" + kTrailBackslash + ".exe"), kTrailBackslash);
}

}  // namespace
