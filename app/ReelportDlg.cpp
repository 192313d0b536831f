/*
 * Sets up the main dialog and routes its window messages. OnInitDialog adds the About entry to the
 * system menu, starts the conversion library and fills the two lists. After that OnMessage is the
 * single entry: it sends button clicks, timer ticks, painting and system commands to their
 * handlers and leaves the rest to CDialog.
 */
#include "app/ReelportDlg.h"

#include "app/AboutDlg.h"
#include "app/IconPosition.h"
#include "ui/Services.h"

namespace {

struct ColumnLayout {
    const char* header;
    int width;
};

// InitListControls inserts these in order, so the position here is the column number. Keep the
// order in step with the COL_ constants, which the batch code uses to read and write cells.
const ColumnLayout kColumns[] = {
    {"原文件路径", 400},
    {"状态", 80},
    {"输出路径", 400},
    {"转换进度", 80},
};

const char* const kInfoLines[] = {
    "QM系列录像文件转换ASF格式工具",
    "使用步骤:",
    "1.点击【设置输出目录】按钮选择转换后的录像文件保存目录。",
    "2.点击【源目录】按钮选择一个录像文件目录，程序会自动添加所有的KTR格式的录像文件加入到列表中。",
    "3.点击【转换】按钮进行转换，如果文件很大或很多，则需要一定时间，请耐心等待。",
};

}  // namespace

// m_sourceChosen starts true, so the first click on the source button checks
// the output folder and then lists at once.
CMR_ReelportDlg::CMR_ReelportDlg()
    : CDialog(IDD_MAIN_DIALOG, nullptr), m_hIcon(AfxLoadIcon(IDR_MAINFRAME)), m_sourceChosen(true), m_activeCount(0) {}

CMR_ReelportDlg::~CMR_ReelportDlg() = default;

void CMR_ReelportDlg::DoDataExchange(CDataExchange* exchange) {
    DDX_Control(exchange, IDC_FILE_LIST, m_fileList);
    DDX_Control(exchange, IDC_INFO_LIST, m_infoList);
    DDX_Control(exchange, IDC_OUTPUT_DIR, m_outputDirEdit);
    DDX_Control(exchange, IDC_SOURCE_DIR, m_sourceDirEdit);
}

BOOL CMR_ReelportDlg::OnInitDialog() {
    // In MFC the base call runs DoDataExchange, which binds the list controls that
    // InitListControls fills, so it has to come first.
    CDialog::OnInitDialog();

    if (HMENU systemMenu = GetSystemMenu(FALSE)) {
        const std::string aboutItem = AfxLoadString(IDS_ABOUTBOX);
        // Without the text there is nothing to show, so neither the separator nor the entry is
        // added.
        if (!aboutItem.empty()) {
            AppendMenuItem(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuItem(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem.c_str());
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    InitConverterLibrary();
    InitListControls();
    SetWindowText("Reelport工具");
    return TRUE;  // the focus goes to the first control in tab order
}

void CMR_ReelportDlg::InitListControls() {
    int index = 0;
    for (const ColumnLayout& column : kColumns) {
        m_fileList.InsertColumn(index++, column.header, LVCFMT_CENTER, column.width, -1);
    }
    // The current styles are read and combined with the new ones; passing just the two flags would
    // clear the others.
    m_fileList.SetExtendedStyle(m_fileList.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (const char* line : kInfoLines) m_infoList.AddString(line);
}

// Returns true when the message is dealt with and `result` is its answer, false to ask for the
// default handling. `result` is zeroed first so that handlers which don't set it answer 0.
bool CMR_ReelportDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_SYSCOMMAND: return OnSysCommand(static_cast<UINT>(wParam), lParam);
        case WM_PAINT: return OnPaint();
        case WM_QUERYDRAGICON: result = reinterpret_cast<LRESULT>(OnQueryDragIcon()); return true;
        case WM_TIMER: OnTimer(wParam); return false;  // then the default handling
        case WM_COMMAND:
            // Other control notifications, such as an edit field's changes, go to the base class.
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case IDOK: OnOkCommand(); return true;
                case IDC_BROWSE_OUTPUT: OnBrowseOutput(); return true;
                case IDC_BROWSE_SOURCE: OnBrowseSource(); return true;
                case IDC_CONVERT: OnConvert(); return true;
                default: break;
            }
            break;
        default: break;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

bool CMR_ReelportDlg::OnSysCommand(UINT nID, LPARAM) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x0013
    // still matches 0x0010. IDM_ABOUTBOX must therefore keep those bits zero.
    if ((nID & 0xFFF0) != IDM_ABOUTBOX) return false;
    CAboutDlg about;
    about.DoModal();
    return true;
}

bool CMR_ReelportDlg::OnPaint() {
    if (!IsIconic()) return false;
    CPaintDC dc(this);
    // Has the background erased before the icon is drawn over it.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    // A client 36 wide with an icon 32 wide gives (36 - 32 + 1) / 2 = 2.
    const IconPoint at = CentredIconPosition(client.right - client.left, client.bottom - client.top,
                                             GetSystemMetricValue(SM_CXICON), GetSystemMetricValue(SM_CYICON));
    dc.DrawIcon(at.x, at.y, m_hIcon);
    return true;
}

HCURSOR CMR_ReelportDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Enter sends IDOK when no push button has the focus; it must neither close
// the window nor start anything.
void CMR_ReelportDlg::OnOkCommand() {}
