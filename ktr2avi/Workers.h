// The one worker loop of ktr2avi: a batch's recordings, a join's probes and
// its outputs are each a list of jobs taken in order by a few threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

// Calls each(i) once for every i below `count`, on `jobs` threads at most
// (the caller's among them), taking the indexes in order; returns when all are done.
inline void OnWorkers(size_t count, int jobs, const std::function<void(size_t)>& each) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t index = next++; index < count; index = next++) each(index);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < jobs && static_cast<size_t>(i) < count; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}
