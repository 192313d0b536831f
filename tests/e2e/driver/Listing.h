// Helpers for scenarios that choose folders and list recordings.
#pragma once

#include <string>

#include "ToolRun.h"

namespace e2e {

extern const char kOutputTitle[];
extern const char kSourceTitle[];

// Clicks a folder button, checks the browser's title, selects `path` and
// presses OK (or Cancel).
void Browse(ToolRun& run, int button, const char* title, const std::string& path, bool accept = true);
bool WaitRowCount(ToolRun& run, int count, DWORD timeoutMs);
void MakeFile(const std::string& path);

}  // namespace e2e
