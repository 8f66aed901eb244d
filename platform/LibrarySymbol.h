#pragma once
// A function of a library opened at run time (dlopen), looked up by name.
#include <dlfcn.h>

namespace platform {

// Sets `out` to the library's function `name`; false, with `out` null, when
// the library lacks it.
template <class Function>
bool FindLibrarySymbol(void* library, const char* name, Function& out) {
  void* symbol = ::dlsym(library, name);
  out = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

}  // namespace platform
