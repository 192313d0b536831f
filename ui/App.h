// CWinAppEx: the one application object. Its constructor registers it; the
// program's entry point runs InitInstance and then ExitInstance.
#pragma once

#include <string>

#include "ui/Wnd.h"

class CWinAppEx {
public:
    // The resource-smart-update flag changes nothing here: there is no
    // resource DLL to update.
    explicit CWinAppEx(BOOL resourceSmartUpdate);
    virtual ~CWinAppEx();

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    // Names the registry key that would hold settings; nothing is read or written.
    void SetRegistryKey(const char* key) { m_registryKey = key; }
    const std::string& RegistryKey() const { return m_registryKey; }

    CWnd* m_pMainWnd = nullptr;

    static CWinAppEx* Instance();

private:
    std::string m_registryKey;
};

CWnd* AfxGetMainWnd();
// Registers the common control classes (ICC_WIN95_CLASSES); the result is not used.
void InitCommonControlsWin95();
// Dialogs here hold no ActiveX control, so there is nothing for a container to do.
inline void AfxEnableControlContainer() {}
