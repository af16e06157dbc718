/*
 * Works out from a LAZ file's own compression records how long its points are and between which
 * bounds their number must lie, without decompressing anything. It finds the LASzip description
 * among the variable length records, checks its items against the header's record length, then
 * follows the offset at the start of the point data to the chunk table. The bounds come from the
 * number of chunks there and the fixed chunk size.
 */
#include "import/laz_layout.h"

#include <array>
#include <cstring>
#include <string_view>

#include "common/file_descriptor.h"
#include "import/byte_fields.h"
#include "import/las_records.h"

namespace kuvo3::import {
namespace {

constexpr std::uint16_t kLaszipRecordId = 22204;
constexpr std::string_view kLaszipUserId = "laszip encoded";
constexpr std::size_t kLaszipFixedBytes = 34;
constexpr std::size_t kLaszipItemBytes = 6;
constexpr std::uint32_t kVariableChunks = 0xFFFFFFFFU;
constexpr std::uint16_t kPointwiseCompressor = 1;

}  // namespace

Result<LazLayout> ReadLazLayout(int fd, std::uint64_t size, const LasHeader& header, const std::string& name) {
    const auto fail = [&](const std::string& what) { return Failure{name + ": " + what}; };
    std::uint64_t at = header.header_size;
    std::optional<std::uint64_t> description;
    std::uint16_t description_length = 0;
    for (std::uint32_t i = 0; i < header.vlr_count && at < header.offset_to_points; ++i) {
        std::array<unsigned char, kVlrHeaderBytes> vlr{};
        // An unreadable record ends the search without a failure, and the file then counts as
        // having no description.
        if (!ReadAt(fd, size, at, vlr.data(), vlr.size())) break;
        const std::uint16_t length = ReadU16(vlr.data() + 20);
        const std::string_view user = RecordUserId(vlr.data());
        if (user == kLaszipUserId && ReadU16(vlr.data() + 18) == kLaszipRecordId) {
            description = at + kVlrHeaderBytes;
            description_length = length;
            break;
        }
        at += kVlrHeaderBytes + length;
    }
    // No description is not an error here: the caller gets a default layout, whose described flag
    // was not set.
    if (!description) return LazLayout{};
    std::array<unsigned char, kLaszipFixedBytes> fixed{};
    if (description_length < kLaszipFixedBytes || !ReadAt(fd, size, *description, fixed.data(), fixed.size())) {
        return fail("the LASzip description is cut short");
    }
    const std::uint16_t compressor = ReadU16(fixed.data());
    const std::uint32_t chunk_size = ReadU32(fixed.data() + 12);
    const std::uint16_t items = ReadU16(fixed.data() + 32);
    // The items follow the 34 fixed bytes at 6 bytes each, so three items need a description of at
    // least 52 bytes.
    if (description_length < kLaszipFixedBytes + kLaszipItemBytes * items) {
        return fail("the LASzip description is cut short");
    }
    LazLayout layout;
    layout.described = true;
    for (std::uint16_t i = 0; i < items; ++i) {
        std::array<unsigned char, kLaszipItemBytes> item{};
        if (!ReadAt(fd, size, *description + kLaszipFixedBytes + kLaszipItemBytes * i, item.data(), item.size())) {
            return fail("the LASzip description is cut short");
        }
        // Item sizes add up to one whole point: items of 20 and 8 bytes make the 28 of a format 1
        // record.
        layout.record_length += ReadU16(item.data() + 2);
    }
    if (layout.record_length != header.record_length) {
        return fail("the header's record length " + std::to_string(header.record_length) +
                    " disagrees with the " + std::to_string(layout.record_length) +
                    " bytes of the LASzip description's items; the file is corrupt");
    }
    // Without chunks of one fixed size the table's count says nothing about the number of points,
    // so only the record length is filled in.
    if (compressor == kPointwiseCompressor || chunk_size == kVariableChunks || chunk_size == 0) return layout;
    // The point data begin with the chunk table's offset; -1 (a writer that could not
    // seek back) puts it in the file's last eight bytes.
    std::array<unsigned char, 8> offset_bytes{};
    if (!ReadAt(fd, size, header.offset_to_points, offset_bytes.data(), offset_bytes.size())) {
        return fail("the file ends before its point data");
    }
    // Read as signed so that the -1 marker can be recognised.
    auto table = static_cast<std::int64_t>(ReadU64(offset_bytes.data()));
    if (table == -1) {
        if (size < 8 || !ReadAt(fd, size, size - 8, offset_bytes.data(), offset_bytes.size())) {
            return fail("the chunk table cannot be found");
        }
        table = static_cast<std::int64_t>(ReadU64(offset_bytes.data()));
    }
    std::array<unsigned char, 8> table_head{};
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // one. This also covers a second -1 read from the file's end.
    if (table <= 0 || !ReadAt(fd, size, static_cast<std::uint64_t>(table), table_head.data(), table_head.size())) {
        return fail("the chunk table lies outside the file (the file is cut short or corrupt)");
    }
    // The count is the second 32-bit field of the table. Holding it in 64 bits keeps the products
    // below from overflowing.
    const std::uint64_t chunks = ReadU32(table_head.data() + 4);
    layout.most_points = chunks * chunk_size;
    // All chunks but the last are full and the last holds at least one point: 3 chunks of 50000
    // mean 100001 to 150000 points.
    layout.least_points = chunks == 0 ? 0 : (chunks - 1) * chunk_size + 1;
    return layout;
}

}  // namespace kuvo3::import
