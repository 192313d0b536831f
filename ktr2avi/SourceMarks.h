// What an output was made from, written into the output's own padding, so
// that a later run tells an output of the same recording (replaced, as a
// conversion done again) from one of another recording that happens to
// want the same name (never replaced unasked). A recording is known by its
// file name and bytes, not its folder: one moved is still itself.
#pragma once

#include <string>
#include <vector>

// The words for an output made from one recording, or joined from several.
std::string RecordingMark(const std::string& source);
std::string JoinMark(const std::string& channel, const std::vector<std::string>& sources);
// The words an output holds ("" where it holds none: not ours, or older).
std::string MarkOf(const std::string& output);
