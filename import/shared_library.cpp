/*
 * Loads shared libraries at run time and turns a failed load into a message with an install hint.
 */
#include "import/shared_library.h"

#include <dlfcn.h>

namespace kuvo3::import {

void* LibraryFunction(void* library, const char* name) { return dlsym(library, name); }

Result<void*> OpenSharedLibrary(const std::string& soname, const std::string& what) {
    // RTLD_NOW resolves undefined symbols here, so a broken dependency fails the load and not a
    // later call.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle != nullptr) return handle;
    const char* why = dlerror();
    const auto so = soname.find(".so.");
    // For libgdal.so.32 `so` is 7, and skipping the four characters of ".so." joins "libgdal" and
    // "32".
    const std::string package = so == std::string::npos ? soname : soname.substr(0, so) + soname.substr(so + 4);
    return Failure{what + " cannot be loaded (" + (why != nullptr ? std::string(why) : soname) +
                   "); install it with: sudo apt-get install " + package};
}

}  // namespace kuvo3::import
