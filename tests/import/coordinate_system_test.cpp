// The coordinate system a survey's files record: read from their projection records,
// shared by every file of a root, and recorded in import.txt for the outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/survey_frame.h"
#include "common/system_paths.h"
#include "import/coordinate_system.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::LasBytes;
using testing::LasLayout;
using testing::TempDir;
using testing::WriteFile;

// The base of the test points. The fixture below imports with a shift of 0,0, so these coordinates
// are kept as they stand.
constexpr double kX0 = 2514000;
constexpr double kY0 = 6855000;

// Overwrites bytes in place, so `bytes` must already reach `at` + sizeof(T). The type of `value`
// sets the field's width, hence the explicit casts at the calls. The bytes go in host order, which
// matches LAS only on a little-endian machine.
template <class T>
void Put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A variable length record's bytes: its 54-byte header, then `data`.
std::string Vlr(const char* user, std::uint16_t id, const std::string& data) {
    // The zeroed header leaves the reserved bytes, the description and the rest of the 16-byte
    // user name at zero. The name starts at byte 2, the record number at 18 and the length, 16
    // bits wide, at 20.
    std::string vlr(54, '\0');
    std::memcpy(vlr.data() + 2, user, std::strlen(user));
    Put(vlr, 18, id);
    Put(vlr, 20, static_cast<std::uint16_t>(data.size()));
    return vlr + data;
}

// `las` with `vlrs` between its header and its points.
std::string WithVlrs(std::string las, const std::vector<std::string>& vlrs) {
    // The header's own size is read from byte 94, as it differs between LAS versions. The records
    // go in right after the header.
    std::uint16_t header_size = 0;
    std::memcpy(&header_size, las.data() + 94, 2);
    std::string all;
    for (const auto& v : vlrs) all += v;
    las.insert(header_size, all);
    // The points have moved, so their offset at byte 96 must follow, and the record count is at
    // 100. Both are set outright, not added to, so `las` must come without records of its own.
    // With a 227-byte header and one record of 54 + 16 bytes, the points start at 297.
    Put(las, 96, static_cast<std::uint32_t>(header_size + all.size()));
    Put(las, 100, static_cast<std::uint32_t>(vlrs.size()));
    return las;
}

// A LAS 1.4 file (format 6) with `wkt` in an extended variable length record after the points.
std::string WithWktEvlr(std::string las, const std::string& wkt) {
    // An extended record's header is 60 bytes because its length field takes 8 bytes instead of 2.
    // The user name and the record number sit where they do in the short form.
    std::string evlr(60, '\0');
    std::memcpy(evlr.data() + 2, "LASF_Projection", 15);
    Put(evlr, 18, std::uint16_t{2112});
    Put(evlr, 20, static_cast<std::uint64_t>(wkt.size() + 1));
    // The header fields for the first extended record's position and the number of such records.
    // The size is taken before anything is appended, so it is exactly where the record will start.
    Put(las, 235, static_cast<std::uint64_t>(las.size()));
    Put(las, 243, std::uint32_t{1});
    return las + evlr + wkt + '\0';
}

// GeoTIFF keys: the directory header, then (key, 0, 1, value) for each.
std::string GeoKeys(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& keys) {
    // Eight bytes of directory header and eight for each key, so two keys make 24 bytes. The
    // fields not written stay zero, among them each key's location, where 0 means that the value
    // is in the entry itself.
    std::string data(8 + 8 * keys.size(), '\0');
    Put(data, 0, std::uint16_t{1});
    Put(data, 2, std::uint16_t{1});
    Put(data, 6, static_cast<std::uint16_t>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Put(data, 8 + 8 * i, keys[i].first);
        Put(data, 8 + 8 * i + 4, std::uint16_t{1});
        Put(data, 8 + 8 * i + 6, keys[i].second);
    }
    return data;
}

// Its closing AUTHORITY names EPSG 26917, so it is the same system as a projected key of 26917.
// The tests below depend on that match.
const std::string kWkt =
    "PROJCS[\"NAD83 / UTM zone 17N\",GEOGCS[\"NAD83\",DATUM[\"North_American_Datum_1983\",SPHEROID[\"GRS 1980\","
    "6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION["
    "\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",-81],PARAMETER["
    "\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1],"
    "AUTHORITY[\"EPSG\",\"26917\"]]";

std::string Points(int format = 1) {
    return LasBytes({{kX0 + 10, kY0 + 20, 130, 1.0, 1, 1, 1}, {kX0 + 30, kY0 + 30, 120, 2.0, 1, 1, 1}},
                    LasLayout{format});
}

// Key 3072 holds a projected system's code and 2048 a geographic one's; 32767 means user-defined
// and names no system. The WKT comes back as written, without the closing zero byte, whether the
// record has one or not.
TEST(LasCoordinateSystemTest, ReadFromTheWktOrTheGeoTiffKeysOfEitherKindOfRecord) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> system;
    } cases[] = {
        {"none", Points(), std::nullopt},
        {"wkt", WithVlrs(Points(), {Vlr("LASF_Projection", 2112, kWkt + '\0')}), kWkt},
        {"projected key", WithVlrs(Points(), {Vlr("LASF_Projection", 34735, GeoKeys({{1024, 1}, {3072, 26917}}))}),
         "EPSG:26917"},
        {"geographic key only", WithVlrs(Points(), {Vlr("LASF_Projection", 34735, GeoKeys({{2048, 4326}}))}),
         "EPSG:4326"},
        {"user-defined system", WithVlrs(Points(), {Vlr("LASF_Projection", 34735, GeoKeys({{3072, 32767}}))}),
         std::nullopt},
        // The WKT wins over the keys; another user's record of the same number is not one.
        {"wkt and keys", WithVlrs(Points(), {Vlr("other", 2112, "x"), Vlr("LASF_Projection", 34735, GeoKeys({{3072, 3067}})),
                                             Vlr("LASF_Projection", 2112, kWkt)}),
         kWkt},
        {"extended record", WithWktEvlr(Points(6), kWkt), kWkt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "a.las", c.bytes);
        const auto file = OpenPointFile(dir / "a.las");
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_EQ(file->crs, c.system);
    }
    // A record that runs past the end of the file names it.
    std::string cut = WithVlrs(Points(), {Vlr("LASF_Projection", 2112, kWkt)});
    // The record starts at byte 227, so the file now ends 30 bytes into its 54-byte header, while
    // the header still counts one record.
    cut.resize(227 + 30);
    Put(cut, 96, static_cast<std::uint32_t>(227 + 54 + kWkt.size()));
    WriteFile(dir / "cut.las", cut);
    const auto refused = OpenPointFile(dir / "cut.las");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("cut.las: variable length record 1 runs past the end of the file"),
              std::string::npos)
        << refused.error();
}

// One root and one input folder for each test. The root stays between the imports of a test, so
// what one import records binds the next.
class SurveySystemTest : public ::testing::Test {
protected:
    TempDir root;
    TempDir inputs;

    Result<PointsSummary> Import(const std::vector<std::string>& names,
                                 const std::optional<std::string>& crs = std::nullopt) {
        // The shift is given outright, so the record starts with "shift 0,0" in each test here.
        // `crs` plays the part of the --crs option.
        MapTransform transform = MapTransform::Shift(0, 0);
        if (crs) transform.SetSurveySystem(*crs);
        PointsRequest request{root.path(), transform, 1000.0, {}};
        for (const auto& n : names) request.files.push_back(inputs / n);
        return ImportPoints(request, nullptr);
    }
    std::string Record() const { return testing::ReadFile(root / kImportRecordName); }
};

TEST_F(SurveySystemTest, TheFilesSystemIsRecordedForTheMapsAndAContradictionIsRefused) {
    const std::string utm = WithVlrs(Points(), {Vlr("LASF_Projection", 34735, GeoKeys({{3072, 26917}}))});
    WriteFile(inputs / "utm.las", utm);
    WriteFile(inputs / "wkt.las", WithVlrs(Points(), {Vlr("LASF_Projection", 2112, kWkt)}));
    WriteFile(inputs / "none.las", Points());
    WriteFile(inputs / "other.las", WithVlrs(Points(), {Vlr("LASF_Projection", 34735, GeoKeys({{3072, 3067}}))}));

    // One system written two ways, and a file that records none, make one survey.
    const auto imported = Import({"utm.las", "wkt.las", "none.las"});
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_EQ(Record(), "shift 0,0\r\ncrs EPSG:26917\r\n");
    const auto frame = ReadSurveyFrame(root.path());
    // Two checks: the read can fail, and a root can also have no frame to give.
    ASSERT_TRUE(frame.ok() && *frame);
    EXPECT_EQ((*frame)->crs, "EPSG:26917");

    // Another system: in one command, by --crs, or against the root's record.
    const auto mixed = Import({"utm.las", "other.las"});
    ASSERT_FALSE(mixed.ok());
    EXPECT_NE(mixed.error().find("other.las records the coordinate system \"EPSG:3067\", but "), std::string::npos)
        << mixed.error();
    // The file agrees with the root's record, so only the system given is at odds.
    const auto given = Import({"utm.las"}, "EPSG:3067");
    ASSERT_FALSE(given.ok());
    EXPECT_NE(given.error().find("(--crs or import.txt)"), std::string::npos) << given.error();
    const auto later = Import({"other.las"});
    ASSERT_FALSE(later.ok());
    EXPECT_NE(later.error().find("records the coordinate system \"EPSG:26917\""), std::string::npos) << later.error();
    // The three refusals must leave the record byte for byte as the first import wrote it.
    EXPECT_EQ(Record(), "shift 0,0\r\ncrs EPSG:26917\r\n");
}

TEST_F(SurveySystemTest, CrsGivesTheSystemOfFilesThatRecordNone) {
    WriteFile(inputs / "none.las", Points());
    ASSERT_TRUE(Import({"none.las"}).ok());
    EXPECT_EQ(Record(), "shift 0,0\r\n");
    // The same root with the same shift: a record without a system can still gain one, and the
    // shift line is kept.
    ASSERT_TRUE(Import({"none.las"}, "EPSG:3067").ok());
    EXPECT_EQ(Record(), "shift 0,0\r\ncrs EPSG:3067\r\n");
    // What the root records holds for later imports.
    ASSERT_TRUE(Import({"none.las"}).ok());
    EXPECT_EQ(Record(), "shift 0,0\r\ncrs EPSG:3067\r\n");
}

}  // namespace
}  // namespace kuvo3::import
