#pragma once

#include <proj.h>

#include "common/result.h"

namespace kuvo3::import {

// The PROJ functions kuvo3-import calls, loaded the first time a command reprojects (see
// gdal_library.h for why not at start).
#define KUVO3_PROJ_FUNCTIONS(X)         \
    X(proj_context_create)              \
    X(proj_context_destroy)             \
    X(proj_log_level)                   \
    X(proj_create_crs_to_crs)           \
    X(proj_normalize_for_visualization) \
    X(proj_destroy)                     \
    X(proj_trans_generic)               \
    X(proj_context_errno)               \
    X(proj_context_errno_string)

struct ProjLibrary {
#define KUVO3_PROJ_MEMBER(name) decltype(&::name) name = nullptr;
    KUVO3_PROJ_FUNCTIONS(KUVO3_PROJ_MEMBER)
#undef KUVO3_PROJ_MEMBER
};

// PROJ, loaded once per process. A failure names the library and the system's reason,
// with the package that provides it.
Result<const ProjLibrary*> LoadProj();

}  // namespace kuvo3::import
