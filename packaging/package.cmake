# The Debian package (cpack -G DEB, run by tools/package.sh): kuvo3_VERSION_amd64.deb with
# what `cmake --install` puts under /usr. The version is project()'s, as in --version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kuvo3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KUVO3 developers")
set(CPACK_PACKAGE_CONTACT "KUVO3 developers <kuvo3@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "forest stand estimates for sample plots from airborne laser scanning")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KUVO3 estimates stem volume, basal area, stem number, mean height and mean diameter\n"
  "for circular sample plots (r = 11.28 m) from laser pulse tiles and a terrain model.\n"
  "It comes as a Qt window (kuvo3), a batch command (kuvo3-cli) that also makes maps and\n"
  "validates against field plots, kuvo3-import for LAS/LAZ, GeoTIFF and plot tables,\n"
  "and kuvo3-sample, which writes a simulated forest to try it on.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt 6, GDAL, PROJ, cairo, the C++ runtime) as dpkg-shlibdeps finds them
# in the programs, and those kuvo3-import loads when it needs them; node runs the LAZ decoder; the cluster scripts want Slurm, the tests
# to look at the maps GDAL's command-line tools.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs")
foreach(_package IN LISTS KUVO3_LOADED_PACKAGES)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${_package}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client, slurmctld, slurmd, munge, gdal-bin")
set(CPACK_STRIP_FILES ON)
include(CPack)
