#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "ktr2avi/Console.h"

namespace console {
namespace {
std::atomic<bool>* g_stop = nullptr;
extern "C" void OnInterrupt(int) {
    if (g_stop != nullptr) g_stop->store(true);
}
}  // namespace

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

int Width() {
    winsize size{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20 ? size.ws_col : 80;
}

std::string ToUtf8(const std::string& path) { return path; }  // paths here are bytes, UTF-8 by convention

void CatchInterrupts(std::atomic<bool>& stop) {
    g_stop = &stop;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void CleanedUp() {}

}  // namespace console
