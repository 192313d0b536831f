// End-to-end checks of a conversion library as a 32-bit Windows program sees
// it: the calling convention of every entry point, one conversion through the
// entry points, and the memory of a long batch.
//   library_check.exe conventions LIBRARY stdcall|cdecl
//   library_check.exe convert LIBRARY SOURCE OUTPUT
//   library_check.exe batch LIBRARY SOURCE OUTPUT COUNT
// Prints its findings and "PASS"/"FAIL"; the exit code is 0 only on PASS.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter/EntryPoints.h"

namespace {

struct Library {
#define FIELD(name, params) name##_Fn name = nullptr;
    CONVERTER_ENTRY_POINTS(FIELD)
#undef FIELD
    bool Load(const char* path) {
        HMODULE module = ::LoadLibraryA(path);
        if (module == nullptr) return false;
#define LOOK_UP(name, params) name = reinterpret_cast<name##_Fn>(reinterpret_cast<void*>(::GetProcAddress(module, #name)));
        CONVERTER_ENTRY_POINTS(LOOK_UP)
#undef LOOK_UP
        return true;
    }
};

#if defined(__i386__)
// Calls `function` with `count` 32-bit arguments pushed right to left, as any
// caller of a __stdcall function does, and returns how far the stack pointer
// has moved once it returns: 0 when the callee removed its arguments
// (stdcall), -4 x count when it left them (cdecl). A compiled call could hide
// the difference behind a frame pointer; this one cannot.
int32_t StackDeltaOfCall(void* function, const int32_t* arguments, int32_t count) {
    int32_t delta = count;
    int32_t result;
    asm volatile(
        "mov %%esp, %%esi\n\t"
        "1:\n\t"
        "test %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edi,%%ecx,4)\n\t"
        "dec %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "call *%%ebx\n\t"
        "mov %%esp, %%ecx\n\t"
        "sub %%esi, %%ecx\n\t"
        "mov %%esi, %%esp\n\t"
        : "=a"(result), "+c"(delta)
        : "b"(function), "D"(arguments)
        : "esi", "edx", "memory", "cc");
    (void)result;
    return delta;
}

bool CheckConventions(const Library& library, bool expectStdcall) {
    static const char path[] = "R:\\no-such-folder\\none.ktr";
    const int32_t handle = library.RV_AVICreatorCreate();
    const int32_t pathArgument = static_cast<int32_t>(reinterpret_cast<intptr_t>(path));
    const struct {
        const char* name;
        void* function;
        int32_t arguments[3];
        int32_t count;
    } calls[] = {
        {"RV_AVICreatorInit", reinterpret_cast<void*>(library.RV_AVICreatorInit), {0, 0, 0}, 0},
        {"RV_AVIStartRecord", reinterpret_cast<void*>(library.RV_AVIStartRecord), {handle, pathArgument, 0}, 2},
        {"RV_AVIPutData", reinterpret_cast<void*>(library.RV_AVIPutData), {handle, pathArgument, 0}, 3},
        {"RV_AVIStopRecord", reinterpret_cast<void*>(library.RV_AVIStopRecord), {handle, 0, 0}, 1},
        {"RV_KTRtoAVI", reinterpret_cast<void*>(library.RV_KTRtoAVI), {handle, pathArgument, pathArgument}, 3},
        {"RV_AVIGetSwitchPercent", reinterpret_cast<void*>(library.RV_AVIGetSwitchPercent), {handle, 0, 0}, 1},
        {"RV_AVICreatorDelete", reinterpret_cast<void*>(library.RV_AVICreatorDelete), {handle, 0, 0}, 1},
        {"RV_AVICreatorCreate", reinterpret_cast<void*>(library.RV_AVICreatorCreate), {0, 0, 0}, 0},
        {"RV_AVICreatorCleanup", reinterpret_cast<void*>(library.RV_AVICreatorCleanup), {0, 0, 0}, 0},
    };
    bool ok = true;
    for (const auto& call : calls) {
        const int32_t delta = StackDeltaOfCall(call.function, call.arguments, call.count);
        const int32_t expected = expectStdcall ? 0 : -4 * call.count;
        std::printf("%s: %d arguments, stack moved by %d (expected %d)\n", call.name, call.count, delta, expected);
        ok &= delta == expected;
    }
    return ok;
}
#endif

// Waits for a conversion's end; returns its last percent.
int32_t WaitForEnd(const Library& library, int32_t handle, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const int32_t percent = library.RV_AVIGetSwitchPercent(handle);
        if (percent >= 100 || percent < 0 || ::GetTickCount() - start > timeoutMs) return percent;
        ::Sleep(percent == 0 ? 1 : 20);
    }
}

// Reserved and committed address space of this process, in bytes: what runs
// out first in a 32-bit process.
uint64_t AddressSpaceInUse() {
    uint64_t used = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; ::VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State != MEM_FREE) used += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return used;
}

// The value a new handle gets: handles are numbered from the lowest free slot,
// so this climbs only while handles leak (Wine does not count them for us).
uintptr_t NextHandleValue() {
    HANDLE probe = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const uintptr_t value = reinterpret_cast<uintptr_t>(probe);
    ::CloseHandle(probe);
    return value;
}

bool Batch(const Library& library, const char* source, const char* output, int count) {
    uint64_t warmSpace = 0;
    uintptr_t warmHandle = 0;
    for (int i = 1; i <= count; ++i) {
        const int32_t handle = library.RV_AVICreatorCreate();
        const int32_t started = library.RV_KTRtoAVI(handle, source, output);
        const int32_t percent = started == 0 ? WaitForEnd(library, handle, 60000) : started;
        if (percent != 100) {
            std::printf("conversion %d ended with %d (start %d)\n", i, percent, started);
            return false;
        }
        if (i == 100 || i == count) {
            const uintptr_t handle = NextHandleValue();
            const uint64_t space = AddressSpaceInUse();
            std::printf("after %d conversions: address space in use %.1f MB, next handle value %#lx\n", i,
                        space / 1048576.0, static_cast<unsigned long>(handle));
            if (i == 100) {
                warmSpace = space;
                warmHandle = handle;
            } else {
                const double grown = (static_cast<double>(space) - static_cast<double>(warmSpace)) / 1048576.0;
                const long handlesGrown = (static_cast<long>(handle) - static_cast<long>(warmHandle)) / 4;
                std::printf("growth over the last %d conversions: %.1f MB, %ld handles\n", count - 100, grown,
                            handlesGrown);
                // A thread stack or a write buffer kept per conversion would
                // add a megabyte or more each time, a leaked handle one each.
                return grown < 16.0 && handlesGrown < 16;
            }
        }
    }
    return true;
}

// One conversion, watching the address space in use every 10 ms: prints the
// outcome and the most it grew by (the benchmark of hostile recordings).
bool Peak(const Library& library, const char* source, const char* output) {
    const uint64_t before = AddressSpaceInUse();
    uint64_t peak = before;
    const int32_t handle = library.RV_AVICreatorCreate();
    const DWORD start = ::GetTickCount();
    const int32_t started = library.RV_KTRtoAVI(handle, source, output);
    int32_t percent = started == 0 ? 0 : started;
    while (started == 0 && percent >= 0 && percent < 100) {
        peak = std::max(peak, AddressSpaceInUse());
        ::Sleep(10);
        percent = library.RV_AVIGetSwitchPercent(handle);
    }
    std::printf("started %d percent %d seconds %.2f peak address space growth %.1f MB\n", started, percent,
                (::GetTickCount() - start) / 1000.0, (peak - before) / 1048576.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: library_check conventions|convert|peak|batch LIBRARY ...\n");
        return 2;
    }
    const std::string command = argv[1];
    Library library;
    if (!library.Load(argv[2])) {
        std::printf("cannot load %s\nFAIL\n", argv[2]);
        return 1;
    }
    bool ok = false;
    if (command == "conventions") {
#if defined(__i386__)
        ok = CheckConventions(library, std::strcmp(argv[3], "stdcall") == 0);
#else
        std::printf("calling conventions differ only in 32-bit code\n");
#endif
    } else if (command == "convert" && argc == 5) {
        const int32_t handle = library.RV_AVICreatorCreate();
        const DWORD start = ::GetTickCount();
        const int32_t started = library.RV_KTRtoAVI(handle, argv[3], argv[4]);
        const int32_t percent = started == 0 ? WaitForEnd(library, handle, 1800000) : started;
        std::printf("RV_KTRtoAVI -> %d, last percent %d, %.1f s\n", started, percent, (::GetTickCount() - start) / 1000.0);
        ok = percent == 100;
    } else if (command == "peak" && argc == 5) {
        ok = Peak(library, argv[3], argv[4]);
    } else if (command == "batch" && argc == 6) {
        ok = Batch(library, argv[3], argv[4], std::atoi(argv[5]));
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
