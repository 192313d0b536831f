#include <iconv.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

namespace {

// Whether `text` is UTF-8 as written (no overlong forms, no surrogates, at most U+10FFFF).
bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                             : 0;
        if (length == 0 || at + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        at += length;
    }
    return true;
}

// GBK into UTF-8, a byte no character takes as U+FFFD.
std::string FromGbk(const std::string& text) {
    const iconv_t gbk = ::iconv_open("UTF-8", "GBK");
    if (gbk == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        char* to = buffer;
        size_t room = sizeof buffer;
        const size_t done = ::iconv(gbk, &in, &left, &to, &room);
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte, and on past it
            ++in;
            --left;
            ::iconv(gbk, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(gbk);
    return out;
}

}  // namespace

std::string ToUtf8(const std::string& path) { return IsUtf8(path) ? path : FromGbk(path); }

std::string EscapedWhereNotText(const std::string& path) {
    if (IsUtf8(path)) return "";
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '%') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}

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
