// The Convert button and the once-a-second scheduler tick that starts one
// conversion at a time and shows its progress.
#include <algorithm>
#include <cstdio>

#include "app/ReelportDlg.h"
#include "ui/Services.h"

namespace {
const char kConversionComplete[] = "转换完成";
const char kConversionError[] = "转换出错";
const char kLibraryUnavailable[] = "加载动态库Transcoda.dll失败";
}  // namespace

void CMR_ReelportDlg::OnConvert() {
    // Jobs already running stay at the front, so the tick's view of them (the
    // first m_activeCount jobs) holds; every row queues behind them unless it
    // would write the same output a running job is writing.
    std::vector<ConversionJob> queue(m_jobs.begin(), m_jobs.begin() + m_activeCount);
    for (int row = 0; row < m_fileList.GetItemCount(); ++row) {
        ConversionJob job{m_fileList.GetItemText(row, COL_SOURCE), m_fileList.GetItemText(row, COL_OUTPUT),
                          kNoConverter, row, 0};
        const bool alreadyRunning = std::any_of(queue.begin(), queue.end(), [&](const ConversionJob& running) {
            return running.outputPath == job.outputPath;
        });
        if (!alreadyRunning) queue.push_back(std::move(job));
    }
    m_jobs = std::move(queue);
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
    const int32_t limit = std::min<int32_t>(static_cast<int32_t>(m_jobs.size()), MAX_ACTIVE_CONVERSIONS);
    if (!m_jobs.empty() && m_activeCount < limit && m_activeCount < static_cast<int32_t>(m_converterHandles.size())) {
        StartNextJob();
    }
    PollRunningJobs();
}

void CMR_ReelportDlg::StartNextJob() {
    const size_t k = static_cast<size_t>(m_activeCount);
    const int32_t handle = m_converter.RV_AVICreatorCreate();
    m_converterHandles[k] = handle;
    // A converter that can't be created, or a file the library refuses, would
    // otherwise hold the only slot for ever: mark the row and drop the job.
    if (handle < 0 || m_converter.RV_KTRtoAVI(handle, m_jobs[k].sourcePath.c_str(), m_jobs[k].outputPath.c_str()) != 0) {
        DebugOutput(kConversionError);
        m_fileList.SetItemText(m_jobs[k].row, COL_STATUS, kConversionError);
        m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(k));
        return;
    }
    WaitMilliseconds(kStartWaitMs);
    m_jobs[k].handle = handle;
    ++m_activeCount;
}

void CMR_ReelportDlg::PollRunningJobs() {
    for (int32_t i = 0; i < m_activeCount && static_cast<size_t>(i) < m_jobs.size(); ++i) {
        ConversionJob& job = m_jobs[static_cast<size_t>(i)];
        if (job.handle == kNoConverter) continue;
        job.percent = m_converter.RV_AVIGetSwitchPercent(job.handle);
        char progress[16];
        std::snprintf(progress, sizeof progress, "%d%%", static_cast<int>(job.percent));
        // Written before the completion test so the last value stays visible.
        m_fileList.SetItemText(job.row, COL_PROGRESS, progress);
        if (job.percent >= kCompletePercent) {
            m_fileList.SetItemText(job.row, COL_STATUS, kConversionComplete);
        } else if (job.percent < 0) {
            // The library reports a failed conversion (disk full, source gone)
            // with a negative percent; without this the job would hold the
            // only slot for ever and no later file would convert.
            DebugOutput(kConversionError);
            m_fileList.SetItemText(job.row, COL_STATUS, kConversionError);
        } else {
            continue;
        }
        --m_activeCount;
        RetireJob(static_cast<size_t>(i));
    }
}

void CMR_ReelportDlg::RetireJob(size_t index) {
    const int32_t handle = m_jobs[index].handle;
    auto completed = std::find_if(m_jobs.begin(), m_jobs.end(),
                                  [handle](const ConversionJob& job) { return job.handle == handle; });
    completed->handle = kNoConverter;
    m_jobs.erase(completed);
}
