# Runs at install time: npm ci in the installed LAZ decoder's folder, so that laz-perf is
# the version pinned in its package-lock.json. kuvo3_npm and kuvo3_lazperf_dir are set by
# the install rules just before.
set(dir "${CMAKE_INSTALL_PREFIX}/${kuvo3_lazperf_dir}")
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  set(dir "$ENV{DESTDIR}${dir}")
endif()
get_filename_component(dir "${dir}" ABSOLUTE)
if(NOT kuvo3_npm)
  message(FATAL_ERROR "npm is needed to install laz-perf for kuvo3-import's LAZ decoder (Debian package npm; "
                      "tools/setup.sh installs it), or configure with -DKUVO3_INSTALL_LAZPERF=OFF")
endif()
message(STATUS "Installing laz-perf: npm ci in ${dir}")
execute_process(COMMAND "${kuvo3_npm}" ci --omit=dev --no-audit --no-fund --prefer-offline --loglevel=error
                WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${dir} failed (${status}): kuvo3-import could not read LAZ")
endif()
