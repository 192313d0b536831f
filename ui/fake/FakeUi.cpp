/*
 * Implements the dialog layer in memory: a window handle is really a pointer to a Window record,
 * and calls leave their traces in that record or in the shared Environment. Open creates the
 * record and runs the dialog's initialisation, DDX_Control points each bound wrapper at a child
 * record, and Send feeds a message straight into OnMessage. Top-level records stay in a static
 * list until Reset, even after DoModal has detached the dialog from its own. The state is shared
 * by the whole process and carries over from one dialog to the next until Reset clears it.
 */
#include "ui/fake/FakeUi.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "ui/App.h"
#include "ui/ListBox.h"
#include "ui/ListCtrl.h"
#include "ui/Services.h"

namespace fake {

namespace {
// Holds the records by pointer, so a handle stays valid when the vector grows and moves its
// elements.
std::vector<std::unique_ptr<Window>>& TopLevelWindows() {
    static std::vector<std::unique_ptr<Window>> windows;
    return windows;
}
// Keyed by the dialog's address; an entry exists from EndDialog until DoModal or Reset removes it.
std::map<const CDialog*, int>& EndResults() {
    static std::map<const CDialog*, int> results;
    return results;
}
Window* AsWindow(HWND handle) { return static_cast<Window*>(handle); }
}  // namespace

// Creates the record on first use, so an identifier needs no template behind it, and later calls
// with the same identifier return the same record.
Window& Window::Child(int controlId) {
    auto& child = children[controlId];
    if (!child) {
        child = std::make_unique<Window>();
        child->id = controlId;
    }
    return *child;
}

Environment& Env() {
    static Environment environment;
    return environment;
}

// Destroys the window records, so a dialog or control still attached to one must be opened again
// before it is used.
void Reset() {
    Env() = Environment();
    TopLevelWindows().clear();
    EndResults().clear();
}

// The wrapper must be attached: a null handle would be dereferenced here.
Window& WindowOf(const CWnd& window) { return *AsWindow(window.GetSafeHwnd()); }

void Open(CDialog& dialog) {
    TopLevelWindows().push_back(std::make_unique<Window>());
    Window* window = TopLevelWindows().back().get();
    dialog.Attach(window);
    dialog.OnInitDialog();
    // Set only after initialisation, so a message box shown from OnInitDialog of the main window
    // is recorded with ownerVisible false.
    window->visible = true;
}

bool Send(CDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    return dialog.OnMessage(message, wParam, lParam, result);
}

// The identifier travels in the low word, where OnMessage looks for it: IDCANCEL gives wParam 2
// and so reaches OnCancel.
bool Click(CDialog& dialog, int controlId) { return Send(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), 0); }

bool Ended(const CDialog& dialog, int* result) {
    auto found = EndResults().find(&dialog);
    if (found == EndResults().end()) return false;
    if (result != nullptr) *result = found->second;
    return true;
}

}  // namespace fake

using fake::AsWindow;
using fake::Env;

// ---- CWnd

void CWnd::SetWindowText(const std::string& text) { AsWindow(m_hWnd)->text = text; }
std::string CWnd::GetWindowText() const { return AsWindow(m_hWnd)->text; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    AsWindow(m_hWnd)->sent.push_back({message, wParam, lParam});
    return 0;
}

HMENU CWnd::GetSystemMenu(BOOL) {
    fake::Window* window = AsWindow(m_hWnd);
    // The menu handle is the address of the record's item vector; AppendMenuItem casts it back to
    // exactly that type.
    return window->hasSystemMenu ? &window->systemMenu : nullptr;
}

BOOL CWnd::IsIconic() const { return AsWindow(m_hWnd)->iconic ? TRUE : FALSE; }
void CWnd::GetClientRect(RECT* rect) const { *rect = AsWindow(m_hWnd)->client; }

UINT_PTR CWnd::SetTimer(UINT_PTR timerId, UINT periodMs) {
    AsWindow(m_hWnd)->timerArmings.emplace_back(timerId, periodMs);
    return timerId;
}

BOOL AppendMenuItem(HMENU menu, UINT flags, UINT_PTR commandId, const char* text) {
    // A separator may come with null text, which a std::string cannot be built from, so it is
    // stored as empty.
    static_cast<std::vector<fake::MenuItem>*>(menu)->push_back({flags, commandId, text != nullptr ? text : ""});
    return TRUE;
}

// ---- CDialog

intptr_t CDialog::DoModal() {
    Env().modalTemplates.push_back(m_templateId);
    fake::Open(*this);
    // The script runs in place of a message loop, and the dialog counts as closed when it returns.
    if (Env().modalLoop) {
        Env().modalLoop(*this);
    } else {
        EndDialog(IDCANCEL);
    }
    // Stays the result when the script returns without having called EndDialog.
    int result = IDCANCEL;
    fake::Ended(*this, &result);
    // Removed so that a second run of this dialog, or another one later built at the same address,
    // does not start with an old result. Ended therefore reports false once DoModal has returned.
    fake::EndResults().erase(this);
    ReleaseWindow();
    return result;
}

void CDialog::EndDialog(int result) { fake::EndResults()[this] = result; }

void DDX_Control(CDataExchange* exchange, int controlId, CWnd& control) {
    auto* dialog = static_cast<CDialog*>(exchange->Dialog());
    control.Attach(&AsWindow(dialog->GetSafeHwnd())->Child(controlId));
    if (dialog->m_boundCount < CDialog::kMaxBoundControls) dialog->m_boundControls[dialog->m_boundCount++] = &control;
}

// ---- controls

int CListCtrl::InsertColumn(int column, const char* header, int format, int width, int subItem) {
    auto& columns = AsWindow(m_hWnd)->columns;
    // An index past the end appends: column 9 in a list of two becomes column 2, and that index is
    // returned.
    const size_t at = std::min(static_cast<size_t>(column), columns.size());
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), {header, format, width, subItem});
    // Existing rows are widened with an empty cell, because SetItemText refuses a column beyond
    // the row's size.
    for (auto& row : AsWindow(m_hWnd)->rows) row.resize(columns.size());
    return static_cast<int>(at);
}

DWORD CListCtrl::GetExtendedStyle() const { return AsWindow(m_hWnd)->extendedStyle; }

DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
    const DWORD previous = AsWindow(m_hWnd)->extendedStyle;
    AsWindow(m_hWnd)->extendedStyle = styles;
    return previous;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(AsWindow(m_hWnd)->rows.size()); }

int CListCtrl::InsertItem(UINT, int index, const char* text, UINT, UINT, int, LPARAM) {
    fake::Window* window = AsWindow(m_hWnd);
    if (index < 0) return -1;
    const size_t at = std::min(static_cast<size_t>(index), window->rows.size());
    // At least one cell, so that the text has a place even before a column is inserted. The other
    // cells start empty.
    std::vector<std::string> row(std::max<size_t>(window->columns.size(), 1));
    row[0] = text;
    window->rows.insert(window->rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    return static_cast<int>(at);
}

BOOL CListCtrl::SetItemText(int row, int column, const char* text) {
    fake::Window* window = AsWindow(m_hWnd);
    if (row < 0 || static_cast<size_t>(row) >= window->rows.size()) return FALSE;
    auto& cells = window->rows[static_cast<size_t>(row)];
    if (column < 0 || static_cast<size_t>(column) >= cells.size()) return FALSE;
    cells[static_cast<size_t>(column)] = text;
    return TRUE;
}

std::string CListCtrl::GetItemText(int row, int column) const {
    const fake::Window* window = AsWindow(m_hWnd);
    // A row or column out of range reads as an empty string, the same as an empty cell.
    if (row < 0 || static_cast<size_t>(row) >= window->rows.size()) return std::string();
    const auto& cells = window->rows[static_cast<size_t>(row)];
    if (column < 0 || static_cast<size_t>(column) >= cells.size()) return std::string();
    return cells[static_cast<size_t>(column)];
}

BOOL CListCtrl::DeleteAllItems() {
    AsWindow(m_hWnd)->rows.clear();
    return TRUE;
}

void CListCtrl::SetRedraw(bool redraw) {
    // Counts suspensions only, so a test can tell that repainting was switched off even after it
    // is on again.
    if (!redraw) ++AsWindow(m_hWnd)->redrawOffCount;
    AsWindow(m_hWnd)->redraw = redraw;
}

int CListBox::AddString(const char* text) {
    auto& lines = AsWindow(m_hWnd)->lines;
    lines.push_back(text);
    return static_cast<int>(lines.size()) - 1;
}

// ---- services

int AfxMessageBox(const char* text, UINT type, UINT) {
    // With no icon bits given the exclamation icon is added, so plain MB_OK is recorded as 0x0030.
    if ((type & 0x00F0) == 0) type |= MB_ICONEXCLAMATION;
    CWnd* main = AfxGetMainWnd();
    // A missing main window, or one not yet attached to a window, counts as not visible.
    const bool ownerVisible = main != nullptr && main->GetSafeHwnd() != nullptr && AsWindow(main->GetSafeHwnd())->visible;
    Env().messageBoxes.push_back({text, FileTitle(ExecutablePath()), type, ownerVisible});
    return IDOK;
}

// Gives each identifier its own non-null handle, so a test can recognise the icon: 5 becomes
// 0x1005. It is never dereferenced.
HICON AfxLoadIcon(UINT iconId) { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x1000 + iconId)); }

std::string AfxLoadString(UINT stringId) {
    auto found = Env().strings.find(stringId);
    return found == Env().strings.end() ? std::string() : found->second;
}

int GetSystemMetricValue(int metric) {
    auto found = Env().systemMetrics.find(metric);
    // A metric the test has not set reads as 32.
    return found == Env().systemMetrics.end() ? 32 : found->second;
}

CPaintDC::CPaintDC(CWnd* window) : m_window(window) {
    ++Env().paintsBegun;
    m_hDC = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0xDC));
}

CPaintDC::~CPaintDC() { ++Env().paintsEnded; }

void CPaintDC::DrawIcon(int x, int y, HICON icon) { Env().iconsDrawn.push_back({x, y, icon}); }

void WaitMilliseconds(DWORD milliseconds) { Env().waits.push_back(milliseconds); }

void DebugOutput(const char* text) { Env().debugOutput.push_back(text); }

FolderChoice BrowseForFolder(HWND, const char* title, char (&path)[260]) {
    Env().folderTitles.push_back(title);
    if (Env().folderAnswers.empty()) return FolderChoice::Cancelled;
    // Copied before pop_front destroys the queue's element. Answers are used up in the order they
    // were queued.
    const fake::FolderAnswer answer = Env().folderAnswers.front();
    Env().folderAnswers.pop_front();
    if (answer.choice == FolderChoice::Chosen) {
        // Leaves room for the terminator: at most 259 characters are copied and the rest is cut
        // off.
        const size_t length = std::min(answer.path.size(), sizeof path - 1);
        answer.path.copy(path, length);
        path[length] = '\0';
    }
    return answer.choice;
}

void InitCommonControlsWin95() { Env().commonControlsInitialised = true; }
