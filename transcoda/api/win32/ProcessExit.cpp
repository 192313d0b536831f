// When the tool's window is closed during a conversion, the process ends
// without calling the library: the system stops the worker thread where it
// is and then tells every DLL that the process is detaching. That is the
// last moment to remove the half-written temporary file. Its handle is still
// open (the worker never closed it), which is why output files are opened
// with FILE_SHARE_DELETE: the file is deleted once the handle goes.
#include <windows.h>

#include "transcoda/io/TemporaryFiles.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) temporary_files::RemoveAllAtExit();
    return TRUE;
}
