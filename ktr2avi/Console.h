// What the command-line converter needs from its console, per system: is
// the output a terminal, how wide is it, what a path is in UTF-8 (for the
// JSON report), and Ctrl-C (or closing the console window on Windows),
// which sets `stop` and lets the conversions clean up before the process ends.
#pragma once

#include <atomic>
#include <string>

namespace console {

bool OutputIsTerminal();
int Width();
std::string ToUtf8(const std::string& path);

// Ctrl-C / termination requests set `stop`. On Windows, closing the console
// waits (a few seconds at most) until CleanedUp() is called.
void CatchInterrupts(std::atomic<bool>& stop);
void CleanedUp();

}  // namespace console
