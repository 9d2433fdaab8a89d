/*
 * Holds one process-wide atomic flag that, once set, is never cleared.
 */
#include "core/abandoned_work.hpp"

#include <atomic>

namespace core {

namespace {
std::atomic<bool> abandoned{false};
}

void NoteAbandonedWork() { abandoned.store(true); }
bool HasAbandonedWork() { return abandoned.load(); }

}  // namespace core
