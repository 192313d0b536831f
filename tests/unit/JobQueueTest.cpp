// The queue's decisions without a window: what Convert queues, when a job may
// start, what a percentage means, and which job leaves when one ends.
#include <gtest/gtest.h>

#include <vector>

#include "batch/JobQueue.h"

namespace {

std::vector<std::string> Outputs(const std::vector<ConversionJob>& jobs) {
    std::vector<std::string> outputs;
    for (const ConversionJob& job : jobs) outputs.push_back(job.outputPath);
    return outputs;
}

TEST(JobQueue, ConvertKeepsTheRunningJobFirstAndSkipsRowsThatWouldWriteItsOutput) {
    std::vector<ConversionJob> jobs;
    int32_t active = 0;
    JobQueue queue(jobs, active);
    queue.Enqueue({{"S\\a", "O\\a", 0}, {"S\\b", "O\\b", 1}});
    ASSERT_TRUE(queue.MayStartNext({0}));
    EXPECT_EQ(queue.Next().sourcePath, "S\\a");
    queue.Started(10);
    EXPECT_EQ(active, 1);

    // Pressed again while a is running: a stays first and is not queued twice;
    // the waiting b is queued afresh from the rows.
    queue.Enqueue({{"S\\a", "O\\a", 0}, {"S\\b", "O\\b", 1}, {"S\\c", "O\\c", 2}});
    EXPECT_EQ(Outputs(jobs), (std::vector<std::string>{"O\\a", "O\\b", "O\\c"}));
    EXPECT_EQ(jobs[0].handle, 10);
    EXPECT_EQ(jobs[1].handle, kNoConverter);
    EXPECT_EQ(queue.RunningCount(), 1u);
}

TEST(JobQueue, AJobStartsOnlyWhenOneWaitsAndASlotIsFree) {
    struct Case {
        size_t waiting;
        int32_t running;
        size_t slots;
        bool mayStart;
    };
    for (const Case c : {Case{0, 0, 1, false}, Case{1, 0, 0, false}, Case{1, 0, 1, true}, Case{2, 1, 1, false},
                         Case{2, 1, 2, false} /* one at a time */, Case{3, 0, 1, true}}) {
        std::vector<ConversionJob> jobs(c.waiting + static_cast<size_t>(c.running));
        int32_t active = c.running;
        EXPECT_EQ(JobQueue(jobs, active).MayStartNext(ConverterSlots(c.slots, 0)), c.mayStart)
            << c.waiting << " waiting, " << c.running << " running, " << c.slots << " slots";
    }
}

TEST(JobQueue, PercentagesMeanRunningCompleteOrFailed) {
    EXPECT_EQ(JobQueue::Interpret(0), JobQueue::Progress::Running);
    EXPECT_EQ(JobQueue::Interpret(99), JobQueue::Progress::Running);
    EXPECT_EQ(JobQueue::Interpret(100), JobQueue::Progress::Completed);
    EXPECT_EQ(JobQueue::Interpret(250), JobQueue::Progress::Completed);
    EXPECT_EQ(JobQueue::Interpret(-1), JobQueue::Progress::Failed);
}

TEST(JobQueue, ARefusedJobIsDroppedAndARetiredOneLeavesByItsPlace) {
    std::vector<ConversionJob> jobs;
    int32_t active = 0;
    JobQueue queue(jobs, active);
    queue.Enqueue({{"S\\a", "O\\a", 0}, {"S\\b", "O\\b", 1}, {"S\\c", "O\\c", 2}});
    queue.Refused();  // a: the library would not take it
    EXPECT_EQ(Outputs(jobs), (std::vector<std::string>{"O\\b", "O\\c"}));
    EXPECT_EQ(active, 0);
    queue.Started(7);  // b, with the same handle value a later job may get again
    queue.Retire(0);
    EXPECT_EQ(Outputs(jobs), (std::vector<std::string>{"O\\c"}));
    EXPECT_EQ(active, 0);
    EXPECT_EQ(queue.RunningCount(), 0u);
}

}  // namespace
