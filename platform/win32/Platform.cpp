#include "platform/Platform.h"

#include <io.h>
#include <windows.h>

#include <cstring>

std::string ExecutablePath() {
    char buffer[2048];
    std::memset(buffer, 0, sizeof buffer);
    ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer);
}

ModuleHandle LoadLibraryFromPath(const std::string& path) { return ::LoadLibraryA(path.c_str()); }

void* FindExport(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

bool IsLeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) != FALSE; }

namespace {
struct SearchState {
    intptr_t handle;
    struct _finddata64i32_t record;
};
}  // namespace

DirectorySearch::~DirectorySearch() {
    if (auto* state = static_cast<SearchState*>(m_state)) {
        _findclose(state->handle);
        delete state;
    }
}

bool DirectorySearch::First(const std::string& pattern, std::string& name) {
    auto* state = new SearchState();
    state->handle = _findfirst64i32(pattern.c_str(), &state->record);
    if (state->handle == -1) {
        delete state;
        return false;
    }
    m_state = state;
    name = state->record.name;
    return true;
}

bool DirectorySearch::Next(std::string& name) {
    auto* state = static_cast<SearchState*>(m_state);
    if (state == nullptr || _findnext64i32(state->handle, &state->record) != 0) return false;
    name = state->record.name;
    return true;
}
