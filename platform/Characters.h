// Walks a narrow string in the system's encoding character by character: a
// double-byte character of the ANSI code page (its lead byte as `isLead`
// says) is stepped over whole, so that its trail byte (which may be 0x5C,
// a backslash) is never read as a character of its own. The window's path
// arithmetic and ktr2avi's both walk paths this way.
#pragma once

#include <cstddef>
#include <string>

// Calls visit(position) for the first byte of every character of `text`.
template <typename IsLead, typename Visit>
void ForEachCharacter(const std::string& text, IsLead isLead, Visit visit) {
    for (size_t at = 0; at < text.size();) {
        visit(at);
        at += isLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    }
}
