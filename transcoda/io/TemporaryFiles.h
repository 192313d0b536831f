// The temporary outputs of running conversions (NAME.converting), known so
// that they can be removed when the process ends in the middle of one.
//
// The registry is lock-free on purpose: at process exit the other threads
// have already been stopped wherever they were, possibly holding the
// library's lock, and the removal must not wait for any of them.
#pragma once

#include <string>

namespace temporary_files {

// Records `path` (which must stay alive until Forget) as an unfinished
// output. Returns a slot, or -1 when the registry is full (the file is then
// merely not removed at exit).
int Remember(const std::string& path);
// The file was renamed into place or removed: no longer ours to clean up.
void Forget(int slot);
// Removes every remembered file; called once, as the process ends.
void RemoveAllAtExit();
// True once RemoveAllAtExit has started: a worker still running then must
// not put its file in place.
bool ProcessEnding();

}  // namespace temporary_files
