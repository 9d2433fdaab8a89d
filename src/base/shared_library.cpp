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
  static std::map<std::string, Opened> opened;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, fresh] = opened.try_emplace(soname);
  if (fresh) {
    it->second.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (it->second.handle == nullptr) it->second.error = dlerror();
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
