// The main window: the conversion list, the info list, the two folder fields
// and the state of the batch. Its handlers live where their subsystem does:
// app/ (window), converter/ (library start-up), batch/ (folders, queue).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/resource.h"
#include "batch/ConversionJob.h"
#include "batch/JobQueue.h"
#include "converter/ConverterLibrary.h"
#include "ui/Dialog.h"
#include "ui/Edit.h"
#include "ui/ListBox.h"
#include "ui/ListCtrl.h"

// Columns of the conversion list.
enum : int { COL_SOURCE = 0, COL_STATUS = 1, COL_OUTPUT = 2, COL_PROGRESS = 3 };

class CMR_ReelportDlg : public CDialog {
public:
    enum { IDD = IDD_MAIN_DIALOG };

    CMR_ReelportDlg();
    ~CMR_ReelportDlg() override;

    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // The unit tests' window onto the members (tests/unit/TestSupport.h).
    friend struct ReelportDlgMembers;

    // Window (app/)
    void InitListControls();
    bool OnSysCommand(UINT nID, LPARAM lParam);  // false: default handling
    bool OnPaint();                              // false: default painting
    HCURSOR OnQueryDragIcon();
    void OnOkCommand();

    // Library start-up (converter/)
    void InitConverterLibrary();

    // Folders and listing (batch/)
    void OnBrowseOutput();
    void OnBrowseSource();
    void BrowseOutputFolder();
    void BrowseSourceFolder();
    void AddSourceRow(int position, const std::string& name);

    // Queue and progress (batch/): the decisions are the JobQueue's, over m_jobs and m_activeCount.
    void OnConvert();
    void OnTimer(UINT_PTR timerId);
    void RunSchedulerTick();
    void StartNextJob();
    void PollRunningJobs();
    JobQueue Queue() { return JobQueue(m_jobs, m_activeCount); }

    // Members in declaration order; they are constructed in this order.
    HICON m_hIcon;
    ConverterLibrary m_converter;
    CListCtrl m_fileList;
    CListBox m_infoList;
    std::string m_outputDir;
    std::string m_sourceDir;
    std::vector<std::string> m_sourceFiles;
    bool m_sourceChosen;
    CEdit m_outputDirEdit;
    CEdit m_sourceDirEdit;
    ConverterSlots m_converterHandles;
    std::vector<ConversionJob> m_jobs;
    int32_t m_activeCount;
};
