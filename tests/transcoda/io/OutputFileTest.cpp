// The output file: what reaches the disk is exactly what was written, in
// pieces of every size about its buffer's, with patches at the end; and it
// reaches the disk a whole buffer at a time, at multiples of the buffer
// (a full buffer is written beside the filling of the next: until Settle,
// the file may lag behind by one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transcoda/io/Files.h"

namespace {

constexpr size_t kBuffer = 4096;
// Buffers written beside the caller from the first, or all on its own thread.
constexpr uint64_t kWritingWays[] = {0, ~0ull};

std::string TemporaryPath() { return testing::TempDir() + "output_file_" + std::to_string(::getpid()) + ".bin"; }

uint64_t SizeOnDisk(const std::string& path) {
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : ~0ull;
}

std::vector<uint8_t> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(OutputFile, WritesEveryPieceWholeAndABufferAtATime) {
    // Pieces smaller than, up to, exactly and past the buffer, and several buffers' worth at once.
    const std::vector<std::vector<size_t>> cases = {
        {1, 12, 100},
        {kBuffer - 1, 1, 1},
        {kBuffer},
        {12, kBuffer},
        {12, 3 * kBuffer + 5, 7},
        {5 * kBuffer, kBuffer / 2, kBuffer / 2, 1},
        {0, 13, 0, 2 * kBuffer - 13, 0},
    };
    const std::string path = TemporaryPath();
    for (const uint64_t largeFrom : kWritingWays)
    for (const std::vector<size_t>& pieces : cases) {
        SCOPED_TRACE(testing::PrintToString(pieces) + (largeFrom == 0 ? " beside" : " on the caller's thread"));
        std::vector<uint8_t> expected;
        OutputFile file(kBuffer, largeFrom);
        ASSERT_TRUE(file.Create(path));
        uint8_t next = 1;
        for (size_t size : pieces) {
            std::vector<uint8_t> piece(size);
            for (uint8_t& b : piece) b = next = static_cast<uint8_t>(next * 5 + 3);
            ASSERT_TRUE(file.Write(piece.data(), piece.size()));
            expected.insert(expected.end(), piece.begin(), piece.end());
            EXPECT_EQ(file.Position(), expected.size());
            // Only whole buffers go to the file, and once settled every one has.
            const uint64_t whole = expected.size() - expected.size() % kBuffer;
            EXPECT_LE(SizeOnDisk(path), whole);
            EXPECT_EQ(SizeOnDisk(path) % kBuffer, 0u);
            ASSERT_TRUE(file.Settle());
            EXPECT_EQ(SizeOnDisk(path), whole);
        }
        // A patch over bytes already on disk and over bytes still buffered.
        const uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
        for (uint64_t at : {uint64_t(0), static_cast<uint64_t>(expected.size() - 3)}) {
            if (expected.size() < 3) continue;
            ASSERT_TRUE(file.WriteAt(at, patch, sizeof patch));
            std::copy(patch, patch + 3, expected.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(Contents(path), expected);
    }
    ::unlink(path.c_str());
}

TEST(OutputFile, APatchOverBytesStillBufferedWritesNothingYet) {
    const std::string path = TemporaryPath();
    OutputFile file(kBuffer, 0);
    ASSERT_TRUE(file.Create(path));
    std::vector<uint8_t> expected(kBuffer + 100, 1);
    ASSERT_TRUE(file.Write(expected.data(), expected.size()));
    const uint8_t size[4] = {9, 8, 7, 6};
    ASSERT_TRUE(file.WriteAt(kBuffer + 10, size, sizeof size));  // waiting in the buffer
    ASSERT_TRUE(file.Settle());
    EXPECT_EQ(SizeOnDisk(path), kBuffer);
    ASSERT_TRUE(file.WriteAt(kBuffer + 98, size, 2));  // up to the last byte written
    ASSERT_TRUE(file.Settle());
    EXPECT_EQ(SizeOnDisk(path), kBuffer);
    ASSERT_TRUE(file.WriteAt(10, size, sizeof size));  // over bytes on disk: what waits goes out first
    EXPECT_EQ(SizeOnDisk(path), kBuffer + 100);
    std::copy(size, size + 4, expected.begin() + kBuffer + 10);
    std::copy(size, size + 2, expected.begin() + kBuffer + 98);
    std::copy(size, size + 4, expected.begin() + 10);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Contents(path), expected);
    ::unlink(path.c_str());
}

uint64_t BytesAllocated(const std::string& path) {
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : 0;
}

#ifdef __linux__
TEST(OutputFile, SpaceReservedAheadIsGivenBackAtClose) {
    const std::string path = TemporaryPath();
    {
        // Where this file system reserves no space ahead, there is nothing to give back.
        const int probe = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool reserves = probe >= 0 && ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
        if (probe >= 0) ::close(probe);
        if (!reserves) GTEST_SKIP() << "the file system of " << path << " reserves no space ahead";
    }
    OutputFile file(kBuffer, 0);
    ASSERT_TRUE(file.Create(path));
    const std::vector<uint8_t> bytes(25 * kBuffer + 7, 3);
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    EXPECT_EQ(SizeOnDisk(path), 25 * kBuffer);  // the reservation leaves the size to the writes
    EXPECT_GT(BytesAllocated(path), bytes.size() + (1u << 20)) << "no space was reserved ahead of the writes";
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Contents(path), bytes);
    EXPECT_LT(BytesAllocated(path), bytes.size() + (64u << 10)) << "the space reserved past the end was kept";
    ::unlink(path.c_str());
}
#endif

TEST(OutputFile, AFailedWriteIsKept) {
    // Written from where it lies (two whole buffers), then through the buffer.
    for (const uint64_t largeFrom : kWritingWays)
    for (const size_t piece : {2 * kBuffer, kBuffer / 2}) {
        SCOPED_TRACE(std::to_string(piece) + (largeFrom == 0 ? " beside" : " on the caller's thread"));
        OutputFile file(kBuffer, largeFrom);
        ASSERT_TRUE(file.Create("/dev/full"));
        std::vector<uint8_t> block(piece, 7);
        for (int i = 0; i < 4; ++i) file.Write(block.data(), block.size());
        EXPECT_FALSE(file.Settle());  // told once what was under way is done
        EXPECT_TRUE(file.Failed());
        EXPECT_TRUE(file.DiskFull());
        EXPECT_FALSE(file.Write(block.data(), 1));
        EXPECT_FALSE(file.WriteAt(0, block.data(), 1));
        EXPECT_FALSE(file.Close());
    }
}

// A failure of the write under way when the file is closed is Close's answer.
TEST(OutputFile, AFailureOfTheLastBufferIsTold) {
    OutputFile file(kBuffer, 0);
    ASSERT_TRUE(file.Create("/dev/full"));
    std::vector<uint8_t> block(kBuffer / 2, 7);
    ASSERT_TRUE(file.Write(block.data(), block.size()));  // still in the buffer
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(file.DiskFull());
}

}  // namespace
