#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace kuvo3::import {

// The places the LAZ decoder script (lazcat.js, run by node with laz-perf beside it in
// node_modules/) may lie.
struct LazDecoderPlaces {
    std::string override_script;              // $KUVO3_LAZCAT; empty when unset or empty
    std::filesystem::path installed_script;   // relative to this program's own file
    std::filesystem::path source_script;      // in the source tree the program was built from
};

// The places of this process: $KUVO3_LAZCAT, the installed script found from
// /proc/self/exe (symbolic links followed) and the source tree's script.
LazDecoderPlaces ThisProgramsLazDecoderPlaces();

// The decoder to run: the override when one is given (it must exist), else the first of
// the installed and the source tree's script, in that order, that is there together with
// its node_modules/laz-perf. The failure says where it looked and how to install it.
Result<std::filesystem::path> FindLazDecoder(const LazDecoderPlaces& places);

}  // namespace kuvo3::import
