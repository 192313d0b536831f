#include "ui/Dialog.h"

#include "ui/App.h"

namespace {

// Messages whose dialog-procedure result is the return value itself rather
// than DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    return message == WM_QUERYDRAGICON || message == WM_INITDIALOG;
}

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        dialog->Attach(window);
        try {
            return dialog->OnInitDialog();
        } catch (...) {
            return TRUE;
        }
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
    if (dialog == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, DWLP_USER, 0);
        dialog->ReleaseWindow();
        return FALSE;
    }
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = dialog->OnMessage(message, wParam, lParam, result);
    } catch (...) {
        handled = false;  // no exception may cross into the platform's dialog manager
    }
    if (!handled) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

intptr_t CDialog::DoModal() {
    // Without a parent of its own a dialog is owned by the main window, as the
    // framework does it, so the main window is disabled while it runs.
    HWND owner = nullptr;
    if (m_parent != nullptr) {
        owner = m_parent->GetSafeHwnd();
    } else if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this) {
        owner = main->GetSafeHwnd();
    }
    return ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId), owner, DialogProcedure,
                             reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void DDX_Control(CDataExchange* exchange, int controlId, CWnd& control) {
    auto* dialog = static_cast<CDialog*>(exchange->Dialog());
    control.Attach(::GetDlgItem(dialog->GetSafeHwnd(), controlId));
    if (dialog->m_boundCount < CDialog::kMaxBoundControls) dialog->m_boundControls[dialog->m_boundCount++] = &control;
}
