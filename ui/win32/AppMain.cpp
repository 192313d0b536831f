// The program's entry point: the application object was constructed during
// static initialisation; run it and end. No message loop of its own runs when
// InitInstance returns FALSE.
#include "ui/App.h"

void InitCommonControlsWin95() {
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&classes);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinAppEx* application = CWinAppEx::Instance();
    if (application == nullptr) return 0;
    if (application->InitInstance()) {
        MSG message;
        while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
    return application->ExitInstance();
}
