/*
 * Checks how the converter library is loaded and its entry points are bound, using library doubles
 * that a LibraryFolder puts in place before the call. LoadConverterLibrary returns 0 for a full
 * bind, -1 for a missing entry point, -2 for a missing library and 1 for a second attempt on a
 * partly bound record. Binding goes in a fixed order and stops at the first gap, so whatever comes
 * later stays null.
 */
#include <gtest/gtest.h>

#include "converter/ConverterLibrary.h"
#include "tests/unit/TestSupport.h"

namespace {

using test::LibraryFolder;

TEST(LoadConverterLibrary, BindsAllNineEntryPointsOfACompleteLibrary) {
    LibraryFolder folder(DOUBLE_FULL);
    ConverterLibrary library;
    EXPECT_EQ(LoadConverterLibrary(library), 0);
    EXPECT_NE(library.module, nullptr);
// Expanding the entry-point list itself keeps this check in step with it; params goes unused.
#define EXPECT_BOUND(name, params) EXPECT_NE(library.name, nullptr) << #name;
    CONVERTER_ENTRY_POINTS(EXPECT_BOUND)
#undef EXPECT_BOUND
    EXPECT_EQ(platform_test::LoadAttempts().back(), folder.Path().string() + "\\Transcoda.dll");
}

TEST(LoadConverterLibrary, StopsAtTheFirstMissingEntryPointAndKeepsTheLibraryLoaded) {
    LibraryFolder folder(DOUBLE_NO_PERCENT);
    ConverterLibrary library;
    EXPECT_EQ(LoadConverterLibrary(library), -1);
    // The module stays set after -1, unlike after -2.
    EXPECT_NE(library.module, nullptr);
    EXPECT_NE(library.RV_AVICreatorCleanup, nullptr);
    EXPECT_EQ(library.RV_AVIGetSwitchPercent, nullptr);
    // A second attempt on the partly bound record does nothing.
    EXPECT_EQ(LoadConverterLibrary(library), 1);
    EXPECT_EQ(library.RV_AVIGetSwitchPercent, nullptr);
    EXPECT_TRUE(folder.Log().empty()) << "no entry point may be called while binding";
}

TEST(LoadConverterLibrary, LeavesTheEntryPointsAfterAMissingOneAbsent) {
    LibraryFolder folder(DOUBLE_NO_PUTDATA);
    ConverterLibrary library;
    EXPECT_EQ(LoadConverterLibrary(library), -1);
    EXPECT_NE(library.RV_AVIStartRecord, nullptr);
    EXPECT_EQ(library.RV_AVIPutData, nullptr);
    EXPECT_EQ(library.RV_AVIStopRecord, nullptr);
    EXPECT_EQ(library.RV_KTRtoAVI, nullptr);
}

TEST(LoadConverterLibrary, ReportsAMissingLibrary) {
    LibraryFolder folder(nullptr);
    ConverterLibrary library;
    EXPECT_EQ(LoadConverterLibrary(library), -2);
    EXPECT_EQ(library.module, nullptr);
    EXPECT_EQ(library.RV_AVICreatorInit, nullptr);
}

}  // namespace
