// Test controls of the POSIX platform seam.
#pragma once

#include <string>
#include <vector>

namespace platform_test {
void SetExecutablePath(const std::string& path);
// Every path handed to LoadLibraryFromPath, in order.
std::vector<std::string>& LoadAttempts();
}  // namespace platform_test
