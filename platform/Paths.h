// Path arithmetic on narrow multibyte strings. A backslash is found as a
// character, never inside a double-byte character whose trail byte is 0x5C.
#pragma once

#include <string>

// Index of the last backslash character of `path`, or std::string::npos.
size_t FindLastBackslash(const std::string& path);

// Everything before the last backslash; empty when there is none.
std::string DirectoryPart(const std::string& path);

// The file name after the last backslash, without its extension.
std::string FileTitle(const std::string& path);
