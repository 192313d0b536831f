// The parts of CDialog that are the same on every platform.
#include "ui/Dialog.h"

BOOL CDialog::OnInitDialog() {
    CDataExchange exchange(this);
    DoDataExchange(&exchange);
    return TRUE;
}

bool CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    if (message != WM_COMMAND) return false;
    switch (LOWORD(wParam)) {
        case IDOK: OnOK(); break;
        case IDCANCEL: OnCancel(); break;
        default: return false;
    }
    result = 0;
    return true;
}

// Controls are detached before the dialog so that no wrapper keeps the handle of a window that is
// gone. Zeroing the count lets the next opening bind from slot 0 again.
void CDialog::ReleaseWindow() {
    for (int i = 0; i < m_boundCount; ++i) m_boundControls[i]->Detach();
    m_boundCount = 0;
    Detach();
}
