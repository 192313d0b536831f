// What the command-line converter needs from its console, per system: is
// the output a terminal, how wide is it, what a path is in UTF-8 (for the
// JSON report and the page), and Ctrl-C (or closing the console window on Windows),
// which sets `stop` and lets the conversions clean up before the process ends.
#pragma once

#include <atomic>
#include <string>

namespace console {

bool OutputIsTerminal();
int Width();
// A path in UTF-8 for people: here bytes that are not UTF-8 are read as
// GBK, the recorders' own (what no encoding reads becomes U+FFFD); on
// Windows the ANSI code page's.
std::string ToUtf8(const std::string& path);
// The path's bytes escaped (%XX for every byte outside printable ASCII, and
// for '%'), where its UTF-8 form would not lead back to the file; else "".
std::string EscapedWhereNotText(const std::string& path);

// Ctrl-C / termination requests set `stop`. On Windows, closing the console
// waits (a few seconds at most) until CleanedUp() is called.
void CatchInterrupts(std::atomic<bool>& stop);
void CleanedUp();

}  // namespace console
