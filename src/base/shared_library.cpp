#include "base/shared_library.hpp"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "base/exit.hpp"

namespace base {
namespace {

struct Opened {
  void* handle = nullptr;
  std::string error;
};

void* libraryHandle(const char* soname) {
  static std::mutex mutex;
  static std::map<std::string, Opened, std::less<>> opened;
  std::unique_lock<std::mutex> lock(mutex);
  auto it = opened.find(soname);
  if (it == opened.end()) {
    // Opened unlocked: a library's initialisers may call another library's
    // stand-ins. Two threads opening one library only count up its uses.
    lock.unlock();
    Opened fresh;
    // Lazy, as the loader binds the libraries linked at start: binding all
    // of a library stack's functions up front made the first request dearer.
    fresh.handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (fresh.handle == nullptr) fresh.error = dlerror();
    lock.lock();
    it = opened.try_emplace(soname, std::move(fresh)).first;
  }
  if (it->second.handle == nullptr) {
    throw Exit{OutcomeKind::Failure, std::string("cannot load ") + soname + ": " + it->second.error};
  }
  return it->second.handle;
}

}  // namespace

void* LibraryFunction(const char* soname, const char* name) {
  void* f = dlsym(libraryHandle(soname), name);
  if (f == nullptr) throw Exit{OutcomeKind::Failure, std::string("no ") + name + " in " + soname};
  return f;
}

}  // namespace base
