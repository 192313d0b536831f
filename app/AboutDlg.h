// The About box: a template with an icon, the version line and OK.
#pragma once

#include "app/resource.h"
#include "ui/Dialog.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = IDD_ABOUTBOX };
    CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}
};
