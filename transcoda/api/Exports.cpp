// The nine entry points of the conversion library. Handles are issued in
// increasing order and stay valid until deleted; all state is guarded by one
// lock. Two entry points wait for file I/O: RV_KTRtoAVI waits while the
// conversion's thread opens the recording and probes it (reading at most its
// first 8 MB) and creates the output, so that it can answer at once that a
// recording cannot be converted; Delete and Cleanup wait for a running
// conversion to stop. No other entry point waits.
#include <map>
#include <memory>
#include <mutex>

#include "transcoda/api/Exports.h"

#include "transcoda/api/Conversion.h"

namespace {

struct Library {
    std::mutex lock;
    std::map<int32_t, std::unique_ptr<Conversion>> conversions;
    int32_t nextHandle = 1;
};

Library& TheLibrary() {
    static Library* library = new Library();  // never destroyed: workers may outlive static destruction
    return *library;
}

}  // namespace

int32_t TRANSCODA_CALL RV_AVICreatorInit(void) { return kOk; }

int32_t TRANSCODA_CALL RV_AVICreatorCreate(void) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    if (library.nextHandle == INT32_MAX) return kNotSupported;
    try {
        std::unique_ptr<Conversion> conversion = std::make_unique<Conversion>();
        library.conversions.emplace(library.nextHandle, std::move(conversion));
    } catch (...) {
        return kOutOfResources;  // no memory: no handle, the process goes on
    }
    return library.nextHandle++;
}

int32_t TRANSCODA_CALL RV_AVIStartRecord(int32_t, const char*) { return kNotSupported; }
int32_t TRANSCODA_CALL RV_AVIPutData(int32_t, const unsigned char*, int32_t) { return kNotSupported; }
int32_t TRANSCODA_CALL RV_AVIStopRecord(int32_t) { return kNotSupported; }

int32_t TRANSCODA_CALL RV_KTRtoAVI(int32_t handle, const char* sourcePath, const char* outputPath) {
    if (sourcePath == nullptr || outputPath == nullptr) return kSourceUnreadable;
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    auto found = library.conversions.find(handle);
    if (found == library.conversions.end()) return kUnknownHandle;
    return found->second->Start(sourcePath, outputPath);
}

int32_t TRANSCODA_CALL RV_AVICreatorDelete(int32_t handle) {
    std::unique_ptr<Conversion> conversion;
    {
        Library& library = TheLibrary();
        std::lock_guard<std::mutex> guard(library.lock);
        auto found = library.conversions.find(handle);
        if (found == library.conversions.end()) return kUnknownHandle;
        conversion = std::move(found->second);
        library.conversions.erase(found);
    }
    conversion.reset();  // stops it outside the lock
    return kOk;
}

int32_t TRANSCODA_CALL RV_AVICreatorCleanup(void) {
    std::map<int32_t, std::unique_ptr<Conversion>> conversions;
    {
        Library& library = TheLibrary();
        std::lock_guard<std::mutex> guard(library.lock);
        conversions.swap(library.conversions);
    }
    conversions.clear();
    return kOk;
}

int32_t TRANSCODA_CALL RV_AVIGetSwitchPercent(int32_t handle) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    auto found = library.conversions.find(handle);
    if (found == library.conversions.end()) return kFailedPercent;
    found->second->Reap();
    return found->second->Percent();
}
