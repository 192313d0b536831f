// The conversion library as the window sees it: a shared object loaded by
// path, its nine entry points looked up by name.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "converter/EntryPoints.h"

namespace test {

struct LibraryUnderTest {
    explicit LibraryUnderTest(const char* path) : module(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
#define LOOK_UP(name, params) name = reinterpret_cast<name##_Fn>(module ? dlsym(module, #name) : nullptr);
        CONVERTER_ENTRY_POINTS(LOOK_UP)
#undef LOOK_UP
    }
    void* module;
#define FIELD(name, params) name##_Fn name;
    CONVERTER_ENTRY_POINTS(FIELD)
#undef FIELD

    // The conversion's percentage once it has ended (100, or -1 when it
    // failed). The entry points offer no wait, so the percentage is read
    // until it says so; ctest's timeout bounds a conversion that never ends.
    int32_t WaitForEnd(int32_t handle) const {
        for (;;) {
            const int32_t percent = RV_AVIGetSwitchPercent(handle);
            if (percent >= 100 || percent < 0) return percent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

}  // namespace test
