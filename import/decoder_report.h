#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kuvo3::import {

// The exit status by which the LAZ decoder script says that laz-perf cannot be loaded.
inline constexpr int kDecoderMissingModule = 3;

// Why the LAZ decoder failed on a file, as one line for a message: `wait_status` as
// waitpid gave it, `decoder_errors` what the decoder (or node) wrote on standard error,
// `script` the decoder script. Says whether the decoder is not installed (with how to
// install it) or the file is corrupt or cut short (with the decoder's own reason); never
// passes on a stack trace.
std::string DecoderFailureCause(int wait_status, std::string_view decoder_errors, const std::filesystem::path& script);

}  // namespace kuvo3::import
