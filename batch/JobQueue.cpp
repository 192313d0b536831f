/*
 * Keeps the running jobs as the first m_activeCount entries of m_jobs, with the waiting ones
 * behind. Started extends that front part by one, Retire shortens it, and Refused removes the
 * first waiting job without touching the count. Enqueue rebuilds only the waiting part.
 */
#include <algorithm>

#include "batch/JobQueue.h"

void JobQueue::Enqueue(const std::vector<Row>& rows) {
    std::vector<ConversionJob> queue(m_jobs.begin(), m_jobs.begin() + m_activeCount);
    for (const Row& row : rows) {
        // The queue grows during the loop, so this also compares with rows just added: of two rows
        // with the same output, the first is kept.
        const bool alreadyRunning = std::any_of(queue.begin(), queue.end(), [&](const ConversionJob& running) {
            return running.outputPath == row.output;
        });
        if (!alreadyRunning) queue.push_back(ConversionJob{row.source, row.output, kNoConverter, row.row, 0});
    }
    m_jobs = std::move(queue);
}

bool JobQueue::MayStartNext(const ConverterSlots& slots) const {
    // With three jobs the limit is min(3, 1) = 1: a start is allowed at a count of 0 and not at 1.
    const int32_t limit = std::min<int32_t>(static_cast<int32_t>(m_jobs.size()), MAX_ACTIVE_CONVERSIONS);
    return !m_jobs.empty() && m_activeCount < limit && m_activeCount < static_cast<int32_t>(slots.size());
}

void JobQueue::Started(int32_t handle) {
    Next().handle = handle;
    ++m_activeCount;
}

void JobQueue::Refused() { m_jobs.erase(m_jobs.begin() + m_activeCount); }

size_t JobQueue::RunningCount() const {
    return std::min(static_cast<size_t>(std::max<int32_t>(m_activeCount, 0)), m_jobs.size());
}

JobQueue::Progress JobQueue::Interpret(int32_t percent) {
    if (percent >= kCompletePercent) return Progress::Completed;
    if (percent < 0) return Progress::Failed;
    return Progress::Running;
}

void JobQueue::Retire(size_t index) {
    // Later jobs move down one place, so a caller looping over the running jobs must look at the
    // same index again.
    m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(index));
    --m_activeCount;
}
