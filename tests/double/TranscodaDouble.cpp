// A scriptable stand-in for the conversion library. It reads its answers from
// "Transcoda.script" beside its own file and appends one line per call to
// "Transcoda.log" there, so a test can script it and read what the tool did.
//
// Script lines (all optional):
//   init N              result of RV_AVICreatorInit (default 0)
//   create H1 H2 ...    successive results of RV_AVICreatorCreate; past the
//                       list, each call gives the previous result plus one
//   ktr R1 R2 ...       successive results of RV_KTRtoAVI (default 0)
//   percent H P1 P2 ... successive progress of handle H; the last repeats
//                       (a handle without a line reports 100)
// Log lines: the entry point, its arguments (paths as hex bytes) and "-> result".
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/EntryPoints.h"

#ifdef _WIN32
#include <windows.h>
#define DOUBLE_EXPORT extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Script {
    bool loaded = false;
    int32_t initResult = 0;
    std::vector<int32_t> creates;
    size_t createsUsed = 0;
    int32_t lastCreate = -1;
    std::vector<int32_t> ktrResults;
    size_t ktrUsed = 0;
    std::map<int32_t, std::vector<int32_t>> percents;
    std::map<int32_t, size_t> percentsUsed;
};

Script g_script;

std::string OwnFolder() {
#ifdef _WIN32
    HMODULE self = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(&OwnFolder), &self);
    char path[2048] = {};
    ::GetModuleFileNameA(self, path, sizeof path - 1);
    std::string folder(path);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
#else
    Dl_info info = {};
    dladdr(reinterpret_cast<void*>(&OwnFolder), &info);
    std::string folder(info.dli_fname != nullptr ? info.dli_fname : ".");
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
#endif
}

std::string FileBeside(const char* name) {
#ifdef _WIN32
    return OwnFolder() + "\\" + name;
#else
    return OwnFolder() + "/" + name;
#endif
}

Script& LoadedScript() {
    if (g_script.loaded) return g_script;
    g_script.loaded = true;
    std::ifstream file(FileBeside("Transcoda.script"));
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        int32_t value = 0;
        if (key == "init") {
            words >> g_script.initResult;
        } else if (key == "create") {
            while (words >> value) g_script.creates.push_back(value);
        } else if (key == "ktr") {
            while (words >> value) g_script.ktrResults.push_back(value);
        } else if (key == "percent") {
            int32_t handle = 0;
            words >> handle;
            auto& sequence = g_script.percents[handle];
            while (words >> value) sequence.push_back(value);
        }
    }
    return g_script;
}

void Log(const std::string& line) {
    std::FILE* file = std::fopen(FileBeside("Transcoda.log").c_str(), "ab");
    if (file == nullptr) return;
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
}

std::string Hex(const char* text) {
    if (text == nullptr) return "(null)";
    std::string hex;
    char byte[3];
    for (const char* p = text; *p != '\0'; ++p) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*p));
        hex += byte;
    }
    return hex.empty() ? "(empty)" : hex;
}

int32_t Logged(const std::string& call, int32_t result) {
    Log(call + " -> " + std::to_string(result));
    return result;
}

#ifdef _WIN32
// The system menu of the tool's window can only be read from inside its
// process; the library is called on the window's thread while it initialises.
BOOL CALLBACK LogSystemMenu(HWND window, LPARAM) {
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770") return TRUE;
    HMENU menu = ::GetSystemMenu(window, FALSE);
    const int count = menu != nullptr ? ::GetMenuItemCount(menu) : 0;
    std::string line = "sysmenu";
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA item = {};
        char text[128] = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = sizeof text - 1;
        ::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item);
        line += (item.fType & MFT_SEPARATOR) ? std::string(" |sep") : " |" + std::to_string(item.wID) + ":" + Hex(text);
    }
    Log(line);
    return FALSE;
}
#endif

}  // namespace

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVICreatorInit(void) {
#ifdef _WIN32
    ::EnumThreadWindows(::GetCurrentThreadId(), LogSystemMenu, 0);
#endif
    return Logged("RV_AVICreatorInit", LoadedScript().initResult);
}

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVICreatorCreate(void) {
    Script& script = LoadedScript();
    const int32_t handle = script.createsUsed < script.creates.size() ? script.creates[script.createsUsed++]
                                                                       : script.lastCreate + 1;
    script.lastCreate = handle;
    return Logged("RV_AVICreatorCreate", handle);
}

#ifndef OMIT_RV_AVIStartRecord
DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVIStartRecord(int32_t handle, const char* outputPath) {
    return Logged("RV_AVIStartRecord " + std::to_string(handle) + " " + Hex(outputPath), -1);
}
#endif

#ifndef OMIT_RV_AVIPutData
DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVIPutData(int32_t handle, const unsigned char*, int32_t size) {
    return Logged("RV_AVIPutData " + std::to_string(handle) + " " + std::to_string(size), -1);
}
#endif

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVIStopRecord(int32_t handle) {
    return Logged("RV_AVIStopRecord " + std::to_string(handle), -1);
}

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_KTRtoAVI(int32_t handle, const char* sourcePath, const char* outputPath) {
    Script& script = LoadedScript();
    const int32_t result = script.ktrUsed < script.ktrResults.size() ? script.ktrResults[script.ktrUsed++] : 0;
    return Logged("RV_KTRtoAVI " + std::to_string(handle) + " " + Hex(sourcePath) + " " + Hex(outputPath), result);
}

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVICreatorDelete(int32_t handle) {
    return Logged("RV_AVICreatorDelete " + std::to_string(handle), 0);
}

DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVICreatorCleanup(void) { return Logged("RV_AVICreatorCleanup", 0); }

#ifndef OMIT_RV_AVIGetSwitchPercent
DOUBLE_EXPORT int32_t CONVERTER_CALL RV_AVIGetSwitchPercent(int32_t handle) {
    Script& script = LoadedScript();
    auto found = script.percents.find(handle);
    int32_t percent = 100;
    if (found != script.percents.end() && !found->second.empty()) {
        size_t& used = script.percentsUsed[handle];
        percent = found->second[used < found->second.size() ? used : found->second.size() - 1];
        if (used < found->second.size()) ++used;
    }
    return Logged("RV_AVIGetSwitchPercent " + std::to_string(handle), percent);
}
#endif
