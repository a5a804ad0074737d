#pragma once
#include <dlfcn.h>

#include <string>

namespace plat {

// A shared library loaded when it is first needed, not with the program:
// null when it cannot be, and then *why (when given) holds the loader's
// reason. For a library found by name on the system's search path.
inline void* open_library(const char* name, const char** why = nullptr) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        const char* reason = dlerror();
        *why = reason ? reason : "unknown reason";
    }
    return library;
}

// Whether the file at path is a whole shared library of this program's
// kind, read from its ELF headers: every loadable segment, the section
// table and every section lie inside the file. The loader maps the
// segments from the file as they are: one that runs past a file cut short
// kills the program (SIGBUS) when it is first touched, so a library of a
// file that may be damaged is checked first. False with the reason in why.
bool library_file_whole(const char* path, std::string& why);

// A library of the given file (a path, never looked for on the search
// path), checked as library_file_whole checks it, then loaded: null with
// the reason in why when it is damaged or cannot be loaded.
void* open_library_file(const std::string& path, std::string& why);

// The library of that name when the program has it loaded already (it
// links it), else null. Loads nothing, and a library not loaded leaves no
// error behind: the loader's message is taken, and the second look, which
// finds none, lets the loader free what it kept for it.
inline void* loaded_library(const char* name) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) {
        dlerror();
        dlerror();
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
