// The two folder buttons and the listing of the source folder.
#include <cstring>

#include "app/ReelportDlg.h"
#include "batch/SourceScan.h"
#include "ui/Services.h"

namespace {
const char kInvalidOutputFolder[] = "无效的输出目录，请重新选择";
const char kInvalidFolder[] = "无效的目录，请重新选择";
const char kInvalidSourceFolder[] = "无效的源目录，请重新选择";
const char kReadyToConvert[] = "准备转换";
}  // namespace

// Cancelling or a choice without a path leaves the previous folder in force. The stored path ends
// in a backslash because AddSourceRow appends the file name to it directly.
void CMR_ReelportDlg::BrowseOutputFolder() {
    char path[260];
    std::memset(path, 0, sizeof path);
    switch (BrowseForFolder(GetSafeHwnd(), "请选择需转换后存放文件的目录：", path)) {
        case FolderChoice::Cancelled: return;
        case FolderChoice::NoPath: AfxMessageBox(kInvalidFolder, MB_OK, 0); return;
        case FolderChoice::Chosen: m_outputDir = std::string(path) + "\\"; return;
    }
}

// Records in m_sourceChosen whether a folder came back, which decides what the next click on the
// source button does. m_sourceDir changes only on a real choice and is kept without a trailing
// backslash, unlike m_outputDir.
void CMR_ReelportDlg::BrowseSourceFolder() {
    char path[260];
    std::memset(path, 0, sizeof path);
    switch (BrowseForFolder(GetSafeHwnd(), "请选择源文件目录：", path)) {
        case FolderChoice::Cancelled: m_sourceChosen = false; return;
        case FolderChoice::NoPath:
            m_sourceChosen = false;
            AfxMessageBox(kInvalidFolder, MB_OK, 0);
            return;
        case FolderChoice::Chosen:
            m_sourceDir = path;
            m_sourceChosen = true;
            return;
    }
}

// Rows already listed keep the output path they were given; a new folder affects only rows added
// afterwards.
void CMR_ReelportDlg::OnBrowseOutput() {
    BrowseOutputFolder();
    m_outputDirEdit.SetWindowText(m_outputDir);
}

void CMR_ReelportDlg::OnBrowseSource() {
    if (!m_sourceChosen) {
        // The last source browse produced nothing: this click only browses again.
        AfxMessageBox(kInvalidOutputFolder, MB_OK, 0);
        BrowseSourceFolder();
        return;
    }
    if (m_outputDir.empty()) {
        AfxMessageBox(kInvalidOutputFolder, MB_OK, 0);
        return;
    }
    m_sourceChosen = false;
    m_fileList.DeleteAllItems();
    BrowseSourceFolder();
    // A cancelled or failed browse lists the previous source folder again.
    m_sourceDirEdit.SetWindowText(m_sourceDir);
    m_sourceFiles = ScanFolder(m_sourceDir, "ktr");
    if (m_sourceFiles.empty()) {
        AfxMessageBox(kInvalidSourceFolder, MB_OK, 0);
        return;
    }
    // Drawing is held back while rows are added, so a long listing does not repaint for each one.
    // Every path past this point must turn it on again.
    m_fileList.SetRedraw(false);
    for (size_t i = 0; i < m_sourceFiles.size(); ++i) AddSourceRow(static_cast<int>(i), m_sourceFiles[i]);
    m_fileList.SetRedraw(true);
}

void CMR_ReelportDlg::AddSourceRow(int position, const std::string& name) {
    const std::string sourcePath = m_sourceDir + "\\" + name;
    const int row = m_fileList.InsertItem(LVIF_TEXT, position, sourcePath.c_str(), 0, 0, 0, 0);
    // A negative index means no row was inserted. Otherwise the returned index, not the requested
    // position, addresses the cells.
    if (row < 0) return;
    m_fileList.SetItemText(row, COL_STATUS, kReadyToConvert);
    m_fileList.SetItemText(row, COL_OUTPUT, (m_outputDir + OutputNameFor(name)).c_str());
    m_fileList.SetItemText(row, COL_PROGRESS, "0%");
}
