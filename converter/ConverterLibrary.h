// The binding of the conversion library Transcoda.dll, which lies beside the
// executable: its nine entry points and its module handle.
#pragma once

#include <string>

#include "converter/EntryPoints.h"
#include "platform/Platform.h"

struct ConverterLibrary {
#define CONVERTER_DECLARE_FIELD(name, params) name##_Fn name = nullptr;
    CONVERTER_ENTRY_POINTS(CONVERTER_DECLARE_FIELD)
#undef CONVERTER_DECLARE_FIELD
    ModuleHandle module = nullptr;
};

enum : int32_t {
    kLibraryAlreadyLoaded = 1,
    kLibraryLoaded = 0,
    kLibraryEntryPointMissing = -1,
    kLibraryLoadFailed = -2,
};

// The library's path for an executable path: the executable's folder, one
// backslash, "Transcoda.dll".
std::string ConverterLibraryPath(const std::string& executablePath);

// Loads the library beside the executable and looks up its nine entry points
// in order, stopping at the first that is missing. Never unloads it.
int32_t LoadConverterLibrary(ConverterLibrary& library);
