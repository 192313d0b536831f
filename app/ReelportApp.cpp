/*
 * Prepares the common controls and control containment, then runs the main dialog modally, so the
 * whole session happens inside InitInstance.
 */
#include "app/ReelportApp.h"

#include "app/ReelportDlg.h"

BOOL CMR_ReelportApp::InitInstance() {
    InitCommonControlsWin95();
    CWinAppEx::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");
    {
        CMR_ReelportDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        // Cleared while the dialog still exists, so the pointer never refers to a destroyed local.
        m_pMainWnd = nullptr;
    }
    // No message loop follows: the application ends here.
    return FALSE;
}
