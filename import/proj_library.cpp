/*
 * Binds the PROJ functions at run time and keeps one shared result, gathering the names of
 * functions that could not be bound.
 */
#include "import/proj_library.h"

#include <string>

#include "import/shared_library.h"

namespace kuvo3::import {
namespace {

Result<ProjLibrary> Load() {
    return LoadFunctions<ProjLibrary>(KUVO3_PROJ_SONAME, "PROJ", [](void* handle, ProjLibrary& p, std::string& missing) {
#define KUVO3_PROJ_BIND(name) \
    if (!BindFunction(handle, #name, p.name)) missing += missing.empty() ? #name : ", " #name;
        KUVO3_PROJ_FUNCTIONS(KUVO3_PROJ_BIND)
#undef KUVO3_PROJ_BIND
    });
}

}  // namespace

Result<const ProjLibrary*> LoadProj() {
    // Initialised once even with several threads calling. A failure is kept as well, so later
    // calls return it without trying again.
    static const Result<ProjLibrary> loaded = Load();
    if (!loaded) return Failure{loaded.error()};
    return &*loaded;
}

}  // namespace kuvo3::import
