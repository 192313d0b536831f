// The Convert button and the once-a-second scheduler tick that starts one
// conversion at a time and shows its progress.
#include <cstdio>
#include <vector>

#include "app/ReelportDlg.h"
#include "batch/JobQueue.h"
#include "ui/Services.h"

namespace {
const char kConversionComplete[] = "转换完成";
const char kConversionError[] = "转换出错";
const char kLibraryUnavailable[] = "加载动态库Transcoda.dll失败";
}  // namespace

void CMR_ReelportDlg::OnConvert() {
    std::vector<JobQueue::Row> rows;
    for (int row = 0; row < m_fileList.GetItemCount(); ++row)
        rows.push_back({m_fileList.GetItemText(row, COL_SOURCE), m_fileList.GetItemText(row, COL_OUTPUT), row});
    Queue().Enqueue(rows);
    SetTimer(IDT_PROGRESS, kTickPeriodMs);
    if (m_converterHandles.empty()) {
        // Nothing can ever start: say so rather than ignore the click.
        AfxMessageBox(kLibraryUnavailable, MB_OK, 0);
    }
}

void CMR_ReelportDlg::OnTimer(UINT_PTR timerId) {
    if (timerId == IDT_PROGRESS) RunSchedulerTick();
}

void CMR_ReelportDlg::RunSchedulerTick() {
    if (Queue().MayStartNext(m_converterHandles)) StartNextJob();
    PollRunningJobs();
}

void CMR_ReelportDlg::StartNextJob() {
    JobQueue queue = Queue();
    const ConversionJob& job = queue.Next();
    const int32_t handle = m_converter.RV_AVICreatorCreate();
    m_converterHandles[queue.NextSlot()] = handle;
    // A converter that can't be created, or a file the library refuses, would
    // otherwise hold the only slot for ever: mark the row and drop the job.
    if (handle < 0 || m_converter.RV_KTRtoAVI(handle, job.sourcePath.c_str(), job.outputPath.c_str()) != 0) {
        DebugOutput(kConversionError);
        m_fileList.SetItemText(job.row, COL_STATUS, kConversionError);
        queue.Refused();
        return;
    }
    WaitMilliseconds(kStartWaitMs);
    queue.Started(handle);
}

void CMR_ReelportDlg::PollRunningJobs() {
    JobQueue queue = Queue();
    for (size_t i = 0; i < queue.RunningCount();) {
        ConversionJob& job = queue.Running(i);
        if (job.handle == kNoConverter) {
            ++i;
            continue;
        }
        job.percent = m_converter.RV_AVIGetSwitchPercent(job.handle);
        char progress[16];
        std::snprintf(progress, sizeof progress, "%d%%", static_cast<int>(job.percent));
        // Written before the completion test so the last value stays visible.
        m_fileList.SetItemText(job.row, COL_PROGRESS, progress);
        switch (JobQueue::Interpret(job.percent)) {
            case JobQueue::Progress::Running: ++i; continue;
            case JobQueue::Progress::Completed: m_fileList.SetItemText(job.row, COL_STATUS, kConversionComplete); break;
            case JobQueue::Progress::Failed:
                // Without this the job would hold the only slot for ever and
                // no later file would convert.
                DebugOutput(kConversionError);
                m_fileList.SetItemText(job.row, COL_STATUS, kConversionError);
                break;
        }
        queue.Retire(i);
    }
}
