#include "import/proj_library.h"

#include <string>

#include "import/shared_library.h"

namespace kuvo3::import {
namespace {

Result<ProjLibrary> Load() {
    const auto handle = OpenSharedLibrary(KUVO3_PROJ_SONAME, "PROJ");
    if (!handle) return Failure{handle.error()};
    ProjLibrary proj;
    std::string missing;
#define KUVO3_PROJ_BIND(name) \
    if (!BindFunction(*handle, #name, proj.name)) missing += missing.empty() ? #name : ", " #name;
    KUVO3_PROJ_FUNCTIONS(KUVO3_PROJ_BIND)
#undef KUVO3_PROJ_BIND
    if (!missing.empty()) return Failure{std::string(KUVO3_PROJ_SONAME) + " lacks " + missing};
    return proj;
}

}  // namespace

Result<const ProjLibrary*> LoadProj() {
    static const Result<ProjLibrary> loaded = Load();
    if (!loaded) return Failure{loaded.error()};
    return &*loaded;
}

}  // namespace kuvo3::import
