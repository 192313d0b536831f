// The application: runs the main dialog modally and ends when it closes.
#pragma once

#include "ui/App.h"

class CMR_ReelportApp : public CWinAppEx {
public:
    CMR_ReelportApp() : CWinAppEx(TRUE) {}
    BOOL InitInstance() override;
};
