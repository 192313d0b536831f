// The list of recordings a scheduler or `find` hands out: one path a line
// (a carriage return before the line feed is dropped), or separated by NUL
// bytes (`find -print0`), which lets a path hold any byte but NUL. Empty
// entries are skipped. "-" reads standard input.
#pragma once

#include <string>
#include <vector>

bool ReadFileList(const std::string& path, bool nulSeparated, std::vector<std::string>& entries, std::string& problem);
