#pragma once
// Libraries opened when first used rather than at every start
// (docs/ARCHITECTURE.md, "Start-up"). Each one has a file of stand-ins,
// one for each of its functions the program calls, that hand the call on.

namespace base {

// The function `name` of the library `soname`, which is opened the first
// time it is asked for. A library that cannot be loaded, or lacks the
// function, is an Exit naming it.
void* LibraryFunction(const char* soname, const char* name);

template <class F>
F* LibraryFunction(const char* soname, const char* name) {
  return reinterpret_cast<F*>(LibraryFunction(soname, name));
}

}  // namespace base

// The body of a stand-in: the real function, found once, called with the
// stand-in's arguments, e.g. `KVCTL_FORWARD_FROM(lib, f)(a, b);`.
#define KVCTL_FORWARD_FROM(library, name)                                            \
  static auto* const real = base::LibraryFunction<decltype(::name)>(library, #name); \
  return real
