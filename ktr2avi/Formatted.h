// Numbers in a line of words, by a printf format of up to three of them:
// Formatted("%.1f of %.1f MB", done, total).
#pragma once

#include <cstdio>
#include <string>

inline std::string Formatted(const char* format, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}
