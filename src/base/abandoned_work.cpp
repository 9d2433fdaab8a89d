#include "base/abandoned_work.hpp"

#include <atomic>

namespace base {

namespace {
std::atomic<bool> abandoned{false};
}

void NoteAbandonedWork() { abandoned.store(true); }
bool HasAbandonedWork() { return abandoned.load(); }

}  // namespace base
