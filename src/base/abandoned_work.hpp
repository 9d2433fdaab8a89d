#pragma once

namespace base {

// Work left running on a detached thread (a host that overran its time-out)
// may still be inside a library when the process ends; normal exit would run
// static destructors under it. main ends such a run without them.
void NoteAbandonedWork();
bool HasAbandonedWork();

}  // namespace base
