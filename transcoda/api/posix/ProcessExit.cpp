// The shared object's counterpart of the DLL's process-detach clean-up: on
// exit() (or dlclose) the temporary files of running conversions are removed.
#include "transcoda/io/TemporaryFiles.h"

__attribute__((destructor)) static void RemoveTemporaryFilesAtExit() { temporary_files::RemoveAllAtExit(); }
