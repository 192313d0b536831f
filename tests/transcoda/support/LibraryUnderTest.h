// The conversion library as the window sees it: a shared object loaded by
// path, its nine entry points looked up by name.
#pragma once

#include <dlfcn.h>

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
};

}  // namespace test
