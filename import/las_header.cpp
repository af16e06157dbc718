/*
 * Turns the first bytes of a file into a LasHeader, or into a failure that names the file and what
 * is wrong. It works on a buffer alone and opens nothing. Sizes are checked before the fields they
 * cover are read, and the values are judged once all are in place. Later readers of records and
 * points lean on these checks, such as the least record length and finite scales.
 */
#include "import/las_header.h"

#include <array>
#include <cmath>

#include "common/message_text.h"
#include "import/byte_fields.h"

namespace kuvo3::import {
namespace {

// Covers each field read for all versions: the last, the least Z, starts at 187 + 32 = 219 and
// ends at 227.
constexpr std::size_t kLegacyHeaderBytes = 227;
constexpr std::size_t kHeader14Bytes = 375;

}  // namespace

// The table is indexed by the format itself, so format 6 gives 30. The range test must come first,
// as a negative or larger number would read outside the table.
std::uint16_t MinimumRecordLength(int point_format) {
    constexpr std::array<std::uint16_t, 11> kLengths = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    if (point_format < 0 || point_format > 10) return 0;
    return kLengths[static_cast<std::size_t>(point_format)];
}

Result<LasHeader> ParseLasHeader(std::string_view bytes, const std::string& name) {
    const auto fail = [&](const std::string& what) { return Failure{name + ": " + what}; };
    // Tested before the header's length, so a short file of another kind is reported as not LAS
    // rather than as cut off.
    if (bytes.size() < 4 || bytes.substr(0, 4) != "LASF") return fail("not a LAS or LAZ file (no \"LASF\" signature)");
    if (bytes.size() < kLegacyHeaderBytes) {
        return fail("the file ends inside its header (" + std::to_string(bytes.size()) + " of " +
                    std::to_string(kLegacyHeaderBytes) + " bytes)");
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    LasHeader h;
    h.version_major = ReadU8(b + 24);
    h.version_minor = ReadU8(b + 25);
    if (h.version_major != 1 || h.version_minor > 4) {
        return fail("LAS version " + std::to_string(h.version_major) + "." + std::to_string(h.version_minor) +
                    " is not supported (1.0 to 1.4 are)");
    }
    const std::uint16_t header_size = ReadU16(b + 94);
    h.header_size = header_size;
    h.offset_to_points = ReadU32(b + 96);
    h.vlr_count = ReadU32(b + 100);
    const std::uint8_t format_byte = ReadU8(b + 104);
    // The top two bits mark compression and the rest is the format: a byte of 0x83 gives a
    // compressed file of format 3.
    h.compressed = (format_byte & 0xC0U) != 0;
    h.point_format = format_byte & 0x3F;
    h.record_length = ReadU16(b + 105);
    h.point_count = ReadU32(b + 107);
    for (std::size_t i = 0; i < 3; ++i) {
        h.scale[i] = ReadF64(b + 131 + 8 * i);
        h.offset[i] = ReadF64(b + 155 + 8 * i);
        // The bounds are stored in pairs with the maximum first: X has its maximum at 179 and its
        // minimum at 187, and Y follows at 195.
        h.max[i] = ReadF64(b + 179 + 16 * i);
        h.min[i] = ReadF64(b + 187 + 16 * i);
    }
    if (h.version_minor >= 4) {
        // Both lengths matter: the size the header states for itself and the bytes actually at
        // hand.
        if (header_size < kHeader14Bytes || bytes.size() < kHeader14Bytes) {
            return fail("a LAS 1.4 header needs 375 bytes, the file gives " +
                        std::to_string(std::min<std::size_t>(header_size, bytes.size())));
        }
        h.first_evlr = ReadU64(b + 235);
        h.evlr_count = ReadU32(b + 243);
        const std::uint64_t count64 = ReadU64(b + 247);
        // The 32-bit count may be zero in LAS 1.4, for instance when the points are too many for
        // it, and the 64-bit one then stands in. When both are set they must agree; a zero 64-bit
        // count leaves the older one in force.
        if (h.point_count == 0) h.point_count = count64;
        else if (count64 != 0 && count64 != h.point_count) {
            return fail("the header's two point counts differ (" + std::to_string(h.point_count) + " and " +
                        std::to_string(count64) + ")");
        }
    }
    if (h.point_format > 10) return fail("point format " + std::to_string(h.point_format) + " is not a LAS format");
    if (h.point_format == 0 || h.point_format == 2) {
        return fail("point format " + std::to_string(h.point_format) +
                    " has no GPS time, so the echoes of one pulse cannot be told apart (formats 1, 3-10 have it)");
    }
    // Only shorter records are refused. Longer ones are valid, as a file may append extra bytes to
    // each point.
    if (h.record_length < MinimumRecordLength(h.point_format)) {
        return fail("record length " + std::to_string(h.record_length) + " is shorter than point format " +
                    std::to_string(h.point_format) + " needs (" +
                    std::to_string(MinimumRecordLength(h.point_format)) + " bytes)");
    }
    if (h.offset_to_points < header_size) return fail("the point data would start inside the header");
    constexpr const char* kAxes[3] = {"X", "Y", "Z"};
    // Raw coordinates are signed 32-bit, so their magnitude is at most 2147483648. A scale of 0.01
    // with an offset of 500000 reaches 21974836.48. A zero scale is refused because it would put
    // all points at the offset; a negative one passes.
    for (std::size_t i = 0; i < 3; ++i) {
        // The farthest coordinate a record can hold must be a finite number too.
        const double reach = std::abs(h.scale[i]) * 2147483648.0 + std::abs(h.offset[i]);
        if (!(std::isfinite(h.scale[i]) && h.scale[i] != 0.0 && std::isfinite(h.offset[i]) && std::isfinite(reach))) {
            return fail(std::string("the header's ") + kAxes[i] + " scale or offset is not a usable number (scale " +
                        MessageNumber(h.scale[i]) + ", offset " + MessageNumber(h.offset[i]) + ")");
        }
        if (!std::isfinite(h.min[i]) || !std::isfinite(h.max[i])) {
            return fail(std::string("the header's bounds are not finite numbers (") + kAxes[i] + " from " +
                        MessageNumber(h.min[i]) + " to " + MessageNumber(h.max[i]) + ")");
        }
    }
    return h;
}

}  // namespace kuvo3::import
