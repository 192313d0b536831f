// A demuxer's bytes from one block to the next: the tail it carries and the
// next block are one run of bytes to parse, in the caller's block wherever
// the tail fits in the room the caller left before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcoda/io/CarryBuffer.h"

namespace {

std::string Seen(const CarryBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

struct Block {
    std::vector<uint8_t> bytes;
    size_t room;
    uint8_t* Room() { return bytes.data(); }
    const uint8_t* Data() const { return bytes.data() + room; }
    size_t Size() const { return bytes.size() - room; }
};

Block BlockOf(const std::string& text, size_t room) {
    Block block{std::vector<uint8_t>(room, '.'), room};
    block.bytes.insert(block.bytes.end(), text.begin(), text.end());
    return block;
}

TEST(CarryBuffer, PutsTheTailInFrontOfTheBlockWhereItFitsAndCopiesTheBlockWhereNot) {
    struct Case {
        const char* name;
        size_t room;
        bool inPlace;  // of the second block, behind a tail of 4 bytes
    } cases[] = {{"no room", 0, false}, {"room too small", 3, false}, {"room just enough", 4, true}, {"room to spare", 64, true}};
    for (const Case& c : cases) {
        CarryBuffer buffer;
        Block first = BlockOf("abcdefgh", c.room);
        buffer.Append(first.Data(), first.Size(), c.room > 0 ? first.Room() : nullptr);
        EXPECT_EQ(buffer.Data(), first.Data()) << c.name << ": nothing carried, the block is looked at in place";
        buffer.Carry(4);  // "efgh" goes on

        Block second = BlockOf("ijkl", c.room);
        buffer.Append(second.Data(), second.Size(), c.room > 0 ? second.Room() : nullptr);
        EXPECT_EQ(Seen(buffer), "efghijkl") << c.name;
        EXPECT_EQ(buffer.Data() == second.Data() - 4, c.inPlace) << c.name;
        buffer.Carry(6);
        EXPECT_EQ(Seen(buffer), "kl") << c.name;  // the tail outlives the caller's block

        Block third = BlockOf("mn", c.room);
        buffer.Append(third.Data(), third.Size(), c.room > 0 ? third.Room() : nullptr);
        EXPECT_EQ(Seen(buffer), "klmn") << c.name;
    }
}

// A tail longer than the block is not copied for it: the block goes behind
// the tail, so a long packet fed a few bytes at a time costs no more than it.
TEST(CarryBuffer, ABlockShorterThanTheTailIsAppendedToIt) {
    CarryBuffer buffer;
    Block first = BlockOf("abcdefgh", 64);
    buffer.Append(first.Data(), first.Size(), first.Room());
    buffer.Carry(2);  // "cdefgh"
    Block second = BlockOf("ij", 64);
    buffer.Append(second.Data(), second.Size(), second.Room());
    EXPECT_NE(buffer.Data(), second.Data() - 6) << "the tail was copied in front of a shorter block";
    EXPECT_EQ(Seen(buffer), "cdefghij");
}

}  // namespace
