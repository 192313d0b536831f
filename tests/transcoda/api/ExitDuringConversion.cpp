// Helper of the library tests: loads the library, starts one conversion and
// ends the process while it runs, as the tool does when its window is closed.
// Prints "running" when the temporary file existed at that moment.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "converter/EntryPoints.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) return 3;
    auto create = reinterpret_cast<RV_AVICreatorCreate_Fn>(dlsym(library, "RV_AVICreatorCreate"));
    auto convert = reinterpret_cast<RV_KTRtoAVI_Fn>(dlsym(library, "RV_KTRtoAVI"));
    auto percent = reinterpret_cast<RV_AVIGetSwitchPercent_Fn>(dlsym(library, "RV_AVIGetSwitchPercent"));
    const int32_t handle = create();
    if (convert(handle, argv[2], argv[3]) != 0) return 4;
    struct stat info;
    const bool temporaryExists = stat((std::string(argv[3]) + ".converting").c_str(), &info) == 0;
    std::printf("%s %d\n", temporaryExists && percent(handle) < 100 ? "running" : "not-running", percent(handle));
    std::fflush(stdout);
    return 0;  // exit with the worker still converting
}
