// The live line a long job shows on a terminal, under the lines of what has
// finished: "[3/10] 120.5 of 980.0 MB, 250 MB/s, 4 s left; now a.ktr, b.ktr".
// A batch counts recordings, a join the recordings of its outputs; both say
// what is in flight. Off a terminal nothing but the finished lines is shown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct Progress {
    size_t finished = 0, total = 0;  // recordings
    uint64_t doneBytes = 0, totalBytes = 0;
    std::vector<std::string> inFlight;  // names, as the line shows them
};

// The line, at most `width` characters.
std::string ProgressLine(const Progress& progress, double seconds, int width);

class LiveLine {
public:
    explicit LiveLine(bool terminal) : m_terminal(terminal) {}
    // Runs `work` (on a thread of its own), drawing the line from `now` at
    // once and then five times a second until the work is done, and clears it.
    void Run(const std::function<void()>& work, const std::function<Progress()>& now);
    // A finished line, above the live line (one call at a time with the drawing).
    void Say(std::FILE* stream, const std::string& line);

private:
    void Clear();
    bool m_terminal;
    std::mutex m_printing;
    std::string m_shown;
};
