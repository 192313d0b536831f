// The nine entry points of the conversion library, declared once: their export
// names, their order of look-up and their types. The loader and every library
// we build read this list. All of them use the standard calling convention of
// exported 32-bit Windows functions (the callee removes its arguments).
#pragma once

#include <cstdint>

#ifndef CONVERTER_CALL  // set otherwise only for a test double built wrongly on purpose
#ifdef _WIN32
#define CONVERTER_CALL __stdcall
#else
#define CONVERTER_CALL
#endif
#endif

// X(name, parameter list). Every entry point returns a signed 32-bit integer.
// The live-recording and release functions are never called by the tool; the
// parameters given here are those of the libraries we ship.
#define CONVERTER_ENTRY_POINTS(X)                                                  \
    X(RV_AVICreatorInit, (void))                                                   \
    X(RV_AVICreatorCreate, (void))                                                 \
    X(RV_AVIStartRecord, (int32_t handle, const char* outputPath))                 \
    X(RV_AVIPutData, (int32_t handle, const unsigned char* data, int32_t size))    \
    X(RV_AVIStopRecord, (int32_t handle))                                          \
    X(RV_KTRtoAVI, (int32_t handle, const char* sourcePath, const char* outputPath)) \
    X(RV_AVICreatorDelete, (int32_t handle))                                       \
    X(RV_AVICreatorCleanup, (void))                                                \
    X(RV_AVIGetSwitchPercent, (int32_t handle))

#define CONVERTER_DECLARE_POINTER_TYPE(name, params) typedef int32_t(CONVERTER_CALL* name##_Fn) params;
CONVERTER_ENTRY_POINTS(CONVERTER_DECLARE_POINTER_TYPE)
#undef CONVERTER_DECLARE_POINTER_TYPE
