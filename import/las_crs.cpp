/*
 * Finds the text that names a file's coordinate system. One pass over the record headers, the
 * ordinary ones and then the extended ones, notes where the data of each projection record lie
 * without reading them. That list is then searched twice, for WKT first and for GeoTIFF keys after
 * it, so a WKT wins wherever the two stand in the file. The header must already be parsed, since
 * its offsets and counts steer the walk.
 */
#include "import/las_crs.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"
#include "import/byte_fields.h"
#include "import/las_records.h"

namespace kuvo3::import {
namespace {

constexpr std::size_t kEvlrHeaderBytes = 60;
constexpr std::string_view kProjectionUserId = "LASF_Projection";
constexpr std::uint16_t kWktRecordId = 2112;
constexpr std::uint16_t kGeoKeysRecordId = 34735;
constexpr std::uint16_t kProjectedSystemKey = 3072;
constexpr std::uint16_t kGeographicSystemKey = 2048;
constexpr std::uint16_t kUserDefined = 32767;
// A WKT longer than this is no coordinate system.
constexpr std::uint64_t kMostWktBytes = 1 << 20;

// The length has 64 bits because an extended record carries one that wide; an ordinary record's
// has 16.
struct Record {
    std::uint16_t id = 0;
    std::uint64_t at = 0;  // of its data
    std::uint64_t length = 0;
};

// The projection records among the variable length records and the extended ones.
Result<std::vector<Record>> ProjectionRecords(int fd, std::uint64_t size, const LasHeader& header,
                                              const std::string& name) {
    std::vector<Record> records;
    std::uint64_t at = header.header_size;
    // Stops at the point data even when the header counts more records, so no record header is
    // looked for from there on.
    for (std::uint32_t i = 0; i < header.vlr_count && at < header.offset_to_points; ++i) {
        std::array<unsigned char, kVlrHeaderBytes> vlr{};
        if (!ReadAt(fd, size, at, vlr.data(), vlr.size())) {
            return Failure{name + ": variable length record " + std::to_string(i + 1) + " runs past the end of the file"};
        }
        const std::uint64_t length = ReadU16(vlr.data() + 20);
        if (RecordUserId(vlr.data()) == kProjectionUserId) records.push_back({ReadU16(vlr.data() + 18), at + kVlrHeaderBytes, length});
        at += kVlrHeaderBytes + length;
    }
    at = header.first_evlr;
    // A start of zero means no extended records, whatever the count says; headers before LAS 1.4
    // keep that default.
    for (std::uint32_t i = 0; i < header.evlr_count && at != 0; ++i) {
        std::array<unsigned char, kEvlrHeaderBytes> evlr{};
        if (!ReadAt(fd, size, at, evlr.data(), evlr.size())) {
            return Failure{name + ": extended variable length record " + std::to_string(i + 1) +
                           " runs past the end of the file"};
        }
        const std::uint64_t length = ReadU64(evlr.data() + 20);
        // An unchecked 64-bit length could wrap the sum below and send the walk back to an earlier
        // offset. Data that start inside the file but end beyond it pass here and fail only when
        // they are read.
        if (length > size) {
            return Failure{name + ": extended variable length record " + std::to_string(i + 1) +
                           " runs past the end of the file"};
        }
        if (RecordUserId(evlr.data()) == kProjectionUserId) records.push_back({ReadU16(evlr.data() + 18), at + kEvlrHeaderBytes, length});
        at += kEvlrHeaderBytes + length;
    }
    return records;
}

}  // namespace

Result<std::optional<std::string>> ReadLasCoordinateSystem(int fd, std::uint64_t size, const LasHeader& header,
                                                          const std::string& name) {
    const auto records = ProjectionRecords(fd, size, header, name);
    if (!records) return Failure{records.error()};
    const auto cut = [&](const char* what) { return Failure{name + ": its " + std::string(what) + " runs past the end of the file"}; };
    for (const Record& r : *records) {
        if (r.id != kWktRecordId) continue;
        // Checked before the string is allocated, as an extended record may claim a length up to
        // the file's size.
        if (r.length > kMostWktBytes) return Failure{name + ": its coordinate system record is too long to be one"};
        std::string wkt(static_cast<std::size_t>(r.length), '\0');
        if (!ReadAt(fd, size, r.at, reinterpret_cast<unsigned char*>(wkt.data()), wkt.size())) {
            return cut("coordinate system record (WKT)");
        }
        // The text ends at its first NUL, which drops any padding; strnlen stays inside the buffer
        // when there is no NUL.
        wkt.resize(strnlen(wkt.c_str(), wkt.size()));
        while (!wkt.empty() && (wkt.back() == ' ' || wkt.back() == '\n' || wkt.back() == '\r')) wkt.pop_back();
        // A blank WKT does not end the search: the next WKT record is tried, then the GeoTIFF
        // keys.
        if (!wkt.empty()) return std::optional<std::string>(wkt);
    }
    for (const Record& r : *records) {
        if (r.id != kGeoKeysRecordId) continue;
        std::vector<unsigned char> keys(static_cast<std::size_t>(r.length));
        if (!ReadAt(fd, size, r.at, keys.data(), keys.size())) return cut("GeoTIFF keys record");
        if (keys.size() < 8) continue;
        // The keys follow an 8-byte head whose last two bytes hold their number.
        const std::size_t count = ReadU16(keys.data() + 6);
        std::optional<std::uint16_t> projected;
        std::optional<std::uint16_t> geographic;
        // The record's real length limits the count: 32 bytes hold the head and three keys, so a
        // count of 5 still reads three.
        for (std::size_t k = 0; k < count && 8 + 8 * (k + 1) <= keys.size(); ++k) {
            const unsigned char* key = keys.data() + 8 + 8 * k;
            // Only a value held in the key itself (location 0) can be a system's code.
            if (ReadU16(key + 2) != 0) continue;
            const std::uint16_t id = ReadU16(key);
            const std::uint16_t value = ReadU16(key + 6);
            if (value == 0 || value == kUserDefined) continue;
            if (id == kProjectedSystemKey) projected = value;
            if (id == kGeographicSystemKey) geographic = value;
        }
        // A projected file may also name the geographic system beneath it, and its coordinates are
        // in the projected one: keys giving 3067 and 4258 yield "EPSG:3067".
        if (projected) return std::optional<std::string>("EPSG:" + std::to_string(*projected));
        if (geographic) return std::optional<std::string>("EPSG:" + std::to_string(*geographic));
    }
    // Naming no system is a success with an empty value; failures are kept for records that cannot
    // be read.
    return std::optional<std::string>();
}

}  // namespace kuvo3::import
