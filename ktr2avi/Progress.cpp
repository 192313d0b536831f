/*
 * Builds the text of a progress line and keeps it drawn on a terminal while a job runs on a second
 * thread. Run redraws from the calling thread until the worker signals its end, and Say may print
 * a finished line in between. The mutex m_printing guards both the output and m_shown, the text
 * now on screen, whose length tells how many columns to blank.
 */
#include "ktr2avi/Progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "ktr2avi/Console.h"
#include "ktr2avi/Formatted.h"

// The rate is the average since the start: 200 of 1000 MB after 4 s gives 50 MB/s and 16 s left.
std::string ProgressLine(const Progress& progress, double seconds, int width) {
    const double done = static_cast<double>(progress.doneBytes) / 1048576.0;
    const double total = static_cast<double>(progress.totalBytes) / 1048576.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    std::string line = "[" + std::to_string(progress.finished) + "/" + std::to_string(progress.total) + "] " +
                       Formatted("%.1f of %.1f MB, %.0f MB/s", done, total, rate);
    if (rate > 0 && done < total) line += Formatted(", %.0f s left", (total - done) / rate);
    for (size_t i = 0; i < progress.inFlight.size(); ++i) line += (i == 0 ? "; now " : ", ") + progress.inFlight[i];
    // At width 80, a line of 80 or more is cut to 76 characters plus the dots, 79 in all.
    if (width > 8 && static_cast<int>(line.size()) >= width) line = line.substr(0, static_cast<size_t>(width - 4)) + "...";
    return line;
}

void LiveLine::Run(const std::function<void()>& work, const std::function<Progress()>& now) {
    if (!m_terminal) {
        work();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    std::mutex waiting;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        // Setting the flag under the lock keeps the notice from falling between the loop's test
        // and its wait.
        std::lock_guard<std::mutex> guard(waiting);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(waiting);
    while (!done) {
        const Progress progress = now();
        if (progress.total > 0) {  // nothing counted yet: nothing to show
            std::lock_guard<std::mutex> guard(m_printing);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::string line = ProgressLine(progress, seconds, console::Width() - 1);
            // Blanks that cover the tail of a longer earlier line: 60 shown and 52 now leaves 8.
            const int rest = m_shown.size() > line.size() ? static_cast<int>(m_shown.size() - line.size()) : 0;
            std::printf("\r%s%*s", line.c_str(), rest, "");
            std::fflush(stdout);
            m_shown = line;
        }
        ended.wait_for(lock, std::chrono::milliseconds(200), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    std::lock_guard<std::mutex> guard(m_printing);
    Clear();
}

void LiveLine::Say(std::FILE* stream, const std::string& line) {
    std::lock_guard<std::mutex> guard(m_printing);
    Clear();
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

// The caller must hold m_printing already; locking it again here would deadlock.
void LiveLine::Clear() {
    if (m_shown.empty()) return;
    std::printf("\r%*s\r", static_cast<int>(m_shown.size()), "");
    std::fflush(stdout);
    m_shown.clear();
}
