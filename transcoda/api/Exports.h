// The nine functions the library exports, under their undecorated names, in
// the standard calling convention of exported 32-bit Windows functions (the
// callee removes its arguments). The tool declares what it loads on its own
// side; a test checks that both say the same.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define TRANSCODA_CALL __stdcall
#define TRANSCODA_EXPORT extern "C" __declspec(dllexport)
#else
#define TRANSCODA_CALL
#define TRANSCODA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Results of the entry points: 0 for success, negative for distinct failures.
enum : int32_t {
    kOk = 0,
    kUnknownHandle = -1,
    kBusy = -2,
    kSourceUnreadable = -3,
    kSourceNotRecognised = -4,
    kOutputNotWritable = -5,
    kNotSupported = -6,
    kOutOfResources = -7,  // no memory or no thread for it
    kFailedPercent = -1,
};

TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVICreatorInit(void);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVICreatorCreate(void);
// Live recording is not part of this library: these three say so.
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVIStartRecord(int32_t handle, const char* outputPath);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVIPutData(int32_t handle, const unsigned char* data, int32_t size);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVIStopRecord(int32_t handle);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_KTRtoAVI(int32_t handle, const char* sourcePath, const char* outputPath);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVICreatorDelete(int32_t handle);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVICreatorCleanup(void);
TRANSCODA_EXPORT int32_t TRANSCODA_CALL RV_AVIGetSwitchPercent(int32_t handle);
