// The queue's decisions, apart from any window: which rows queue when Convert
// is pressed, when the next job may start, what a reported percentage means,
// and which job a finished one is. It works on the dialog's own queue
// (m_jobs, m_activeCount), so the dialog keeps its state where it is and
// asks this for every step; the tests ask it the same without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/ConversionJob.h"

// The converter slots: one for each conversion that may run at once, each
// holding the handle last created in it (the start-up handle in the first
// until a job takes its place). Empty: the library cannot convert.
using ConverterSlots = std::vector<int32_t>;

class JobQueue {
public:
    struct Row {
        std::string source;
        std::string output;
        int32_t row;
    };
    enum class Progress { Running, Completed, Failed };

    JobQueue(std::vector<ConversionJob>& jobs, int32_t& activeCount) : m_jobs(jobs), m_activeCount(activeCount) {}

    // Convert pressed: the running jobs stay at the front (so the first
    // m_activeCount jobs are still the running ones), and every row queues
    // behind them unless it would write the output a running job writes.
    void Enqueue(const std::vector<Row>& rows);
    // Whether the next job may start: one waits, fewer than the limit run,
    // and a slot is free for it.
    bool MayStartNext(const ConverterSlots& slots) const;
    // The job to start (after MayStartNext), and the slot it takes.
    ConversionJob& Next() { return m_jobs[static_cast<size_t>(m_activeCount)]; }
    size_t NextSlot() const { return static_cast<size_t>(m_activeCount); }
    // The job Next gave started with this handle / was refused (it is dropped,
    // so that it cannot hold the only slot for ever).
    void Started(int32_t handle);
    void Refused();
    // The running jobs are the first RunningCount() of m_jobs.
    size_t RunningCount() const;
    ConversionJob& Running(size_t index) { return m_jobs[index]; }
    // What a percentage the library reports means: 100 or more is complete,
    // a negative one a failure (disk full, source gone).
    static Progress Interpret(int32_t percent);
    // The running job at `index` ended, complete or failed: it leaves the queue.
    void Retire(size_t index);

private:
    std::vector<ConversionJob>& m_jobs;
    int32_t& m_activeCount;
};
