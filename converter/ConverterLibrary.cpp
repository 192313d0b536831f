#include "converter/ConverterLibrary.h"

#include "platform/Paths.h"

std::string ConverterLibraryPath(const std::string& executablePath) {
    return DirectoryPart(executablePath) + "\\Transcoda.dll";
}

int32_t LoadConverterLibrary(ConverterLibrary& library) {
    if (library.module != nullptr) return kLibraryAlreadyLoaded;
    library.module = LoadLibraryFromPath(ConverterLibraryPath(ExecutablePath()));
    if (library.module == nullptr) return kLibraryLoadFailed;
    // Each address is stored before the next look-up, so a missing entry point
    // leaves those before it set and those after it absent.
#define CONVERTER_LOOK_UP(name, params)                                                 \
    library.name = reinterpret_cast<name##_Fn>(FindExport(library.module, #name));      \
    if (library.name == nullptr) return kLibraryEntryPointMissing;
    CONVERTER_ENTRY_POINTS(CONVERTER_LOOK_UP)
#undef CONVERTER_LOOK_UP
    return kLibraryLoaded;
}
