#pragma once

#include <cstring>
#include <string>

#include "common/result.h"

namespace kuvo3::import {

// A library loaded when a command first needs it, by its soname, and kept for the life of
// the process. A failure names `what`, the system's reason and the Debian package that
// holds the library (libgdal.so.32 is in libgdal32).
Result<void*> OpenSharedLibrary(const std::string& soname, const std::string& what);

// The address of the function `name` in `library`, or null.
void* LibraryFunction(void* library, const char* name);

// Sets `function` to the library's function `name`; false (and `function` null) when the
// library has no such function.
template <typename Function>
bool BindFunction(void* library, const char* name, Function& function) {
    void* symbol = LibraryFunction(library, name);
    function = nullptr;
    if (symbol != nullptr) std::memcpy(&function, &symbol, sizeof function);
    return symbol != nullptr;
}

// Opens `soname` and has `bind(handle, library, missing)` set the functions of a new
// `Library`, naming in `missing` those it lacks; a failure names the library and what it
// lacks.
template <class Library, class Bind>
Result<Library> LoadFunctions(const char* soname, const std::string& what, Bind bind) {
    const auto handle = OpenSharedLibrary(soname, what);
    if (!handle) return Failure{handle.error()};
    Library library;
    std::string missing;
    bind(*handle, library, missing);
    if (!missing.empty()) return Failure{std::string(soname) + " lacks " + missing};
    return library;
}

}  // namespace kuvo3::import
