// Which pictures a joined output takes: a window's start from the key
// picture before it, an overlap from the key picture after the output's
// end, and the window's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcoda/pipeline/PictureGate.h"

namespace {

using Verdict = PictureGate::Verdict;

char Letter(Verdict verdict) {
    return verdict == Verdict::Drop ? 'D' : verdict == Verdict::KeepBack ? 'K' : verdict == Verdict::Take ? 'T' : 'C';
}

TEST(PictureGate, OpensAtTheKeyPictureTheWindowAndAnOverlapCallFor) {
    struct Case {
        const char* what;
        int64_t open, close;
        bool keyBefore;
        double slack;
        const char* verdicts;  // of 12 pictures 40 ms apart from 0 ms, a key picture every 4:
                               // D(rop), K(eep back), T(ake), C(lose)
        size_t kept;           // kept back when the gate opened
    };
    const Case cases[] = {
        {"a window's start between key pictures keeps the group before it", 200, 10000, true, 0, "KKKKKTTTTTTT", 1},
        {"...a key picture at the start is the first shown", 160, 10000, true, 0, "KKKKTTTTTTTT", 0},
        {"...two groups later", 320, 10000, true, 0, "KKKKKKKKTTTT", 0},
        {"the window's end closes, whatever comes after", 0, 200, true, 0, "TTTTTCCCCCCC", 0},
        {"an overlap starts at the first key picture after the output's end", 100, 10000, false, 20, "DDDDTTTTTTTT", 0},
        {"...within the slack of a slot", 180, 10000, false, 20, "DDDDTTTTTTTT", 0},
        {"...past it: the next key picture", 200, 10000, false, 20, "DDDDDDDDTTTT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureGate gate(c.open, c.close, c.keyBefore, c.slack);
        std::string verdicts;
        size_t kept = 0;
        const uint8_t byte = 0;
        for (int i = 0; i < 12; ++i) {
            const Verdict verdict = gate.Judge(40 * i, i % 4 == 0, {Span{&byte, 1}}, OrderCount(), PesTimestamps());
            verdicts += Letter(verdict);
            if (verdict == Verdict::Take && kept == 0 && verdicts.find('T') == verdicts.size() - 1) kept = gate.TakeKept().size();
        }
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(PictureGate, LetsGoOfWhatItKeepsBackPastItsBound) {
    // Pictures of 40 MB each: the second passes the bound, and the gate
    // waits for the next key picture instead.
    PictureGate gate(200, 10000, true, 0);
    const std::vector<uint8_t> big(40u << 20);
    std::string verdicts;
    for (int i = 0; i < 12; ++i) {
        const Verdict verdict = gate.Judge(40 * i, i % 8 == 0, {Span{big.data(), big.size()}}, OrderCount(), PesTimestamps());
        verdicts += Letter(verdict);
    }
    EXPECT_EQ(verdicts, "KKDDDDDDTTTT");
    EXPECT_EQ(gate.LetGo(), 2u);
}

}  // namespace
