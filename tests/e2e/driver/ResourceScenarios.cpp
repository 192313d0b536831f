// The resources of Reelport.exe, read from the file itself.
#include <windows.h>

#include <string>
#include <vector>

#include "Probe.h"
#include "Scenario.h"
#include "ToolRun.h"

namespace e2e {
namespace {

// Copies the bytes out, so the result stays valid after FreeLibrary. A resource that is missing or
// cannot be locked comes back as an empty string.
std::string ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name) {
    HRSRC found = ::FindResourceA(module, name, type);
    if (found == nullptr) return std::string();
    HGLOBAL loaded = ::LoadResource(module, found);
    const char* data = static_cast<const char*>(::LockResource(loaded));
    return data == nullptr ? std::string() : std::string(data, ::SizeofResource(module, found));
}

E2E_SCENARIO(resources) {
    ToolRun run("resources", "TranscodaDouble.dll");
    const std::string exe = run.Folder() + "\\Reelport.exe";
    // Mapped as data: none of the program's code runs, and its bitness need not match the
    // driver's.
    HMODULE module = ::LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return Fail("cannot read the resources of " + exe);

    // The icon group: 48, 32, 24, 16 px in 4 and 8 bits, then 256, 48, 32, 24, 16 px in 32 bits.
    const std::string group = ResourceBytes(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(128));
    std::vector<std::string> images;
    // A 6-byte header holds the entry count as a little-endian word at offset 4; entries of 14
    // bytes follow.
    if (group.size() >= 6) {
        const int count = static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
        // Stops at the last entry that fits whole, even if the count claims more: with 34 bytes, i
        // = 1 needs 6 + 28 = 34 and is read, i = 2 needs 48 and is not.
        for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
            const unsigned char* entry = reinterpret_cast<const unsigned char*>(group.data()) + 6 + 14 * i;
            // The width has one byte, so 256 is stored as 0.
            const int size = entry[0] == 0 ? 256 : entry[0];
            images.push_back(std::to_string(size) + "/" + std::to_string(entry[6] | (entry[7] << 8)));
        }
    }
    E2E_CHECK_EQ(images, (std::vector<std::string>{"48/4", "32/4", "24/4", "16/4", "48/8", "32/8", "24/8", "16/8",
                                                   "256/32", "48/32", "32/32", "24/32", "16/32"}));

    const std::string manifest = ResourceBytes(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    E2E_CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
    E2E_CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
    E2E_CHECK(manifest.find("dependency") == std::string::npos);

    // Zeroed, so a missing string compares as empty text.
    char about[128] = {};
    ::LoadStringA(module, 110, about, sizeof about);
    E2E_CHECK_EQ(std::string(about), std::string("&About CMR_Reelport..."));
    E2E_CHECK(::FindResourceExA(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(102),
                                MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)) != nullptr);
    E2E_CHECK(::FindResourceExA(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(100),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) != nullptr);
    ::FreeLibrary(module);

    DWORD ignored = 0;
    // The extra byte keeps the buffer from being empty when the size query returns 0; the next
    // call then reports the failure.
    std::vector<char> version(::GetFileVersionInfoSizeA(exe.c_str(), &ignored) + 1);
    E2E_CHECK(::GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer leads into `version`, so there is nothing to free, but the buffer must stay
    // alive and unchanged while it is used.
    E2E_CHECK(::VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr);
    // A failed check only records the failure and goes on, so the pointer needs its own test.
    if (fixed != nullptr) {
        // Major version in the high word, minor in the low: 0x00020000 is 2.0.
        E2E_CHECK_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(0x00020000));
        E2E_CHECK_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(0x00020000));
    }
    char* internalName = nullptr;
    E2E_CHECK(::VerQueryValueA(version.data(), "\\StringFileInfo\\080404B0\\InternalName",
                               reinterpret_cast<void**>(&internalName), &length));
    if (internalName != nullptr) E2E_CHECK_EQ(std::string(internalName), std::string("Reelport.exe"));
}

}  // namespace
}  // namespace e2e
