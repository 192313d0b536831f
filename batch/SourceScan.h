// The source scan and the names it gives rise to.
#pragma once

#include <string>
#include <vector>

// The bare names of the entries directly inside `folder` whose names end in a
// dot and `extension` (letters compared without regard to case), in the
// platform's enumeration order. Sub-folders whose names match are listed too.
std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extension);

// The AVI name for a recording: the name up to and including its last dot,
// then "avi"; a name without a dot gives "avi". This is the window's rule, as
// its users know it; ktr2avi keeps such names apart ("a" gives "a.avi").
std::string OutputNameFor(const std::string& fileName);
