#pragma once
#include <dlfcn.h>

namespace plat {

// A shared library loaded when it is first needed, not with the program:
// null when it cannot be, and then *why (when given) holds the loader's
// reason.
inline void* open_library(const char* name, const char** why = nullptr) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        const char* reason = dlerror();
        *why = reason ? reason : "unknown reason";
    }
    return library;
}

// Points out at a function of an opened library; false when it has none of
// that name.
template <class F>
bool find_symbol(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

}  // namespace plat
