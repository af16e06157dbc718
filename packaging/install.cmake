# What `cmake --install BUILD --prefix P` (and so the package) puts where:
#   P/bin                     kuvo3, kuvo3-cli, kuvo3-import, kuvo3-sample
#   P/libexec/kuvo3           kuvo3-cli-maps (kuvo3-cli finds it there from its own file)
#   P/share/kuvo3/lazperf     kuvo3-import's LAZ decoder with laz-perf (npm ci at install)
#   P/share/kuvo3/cluster     the Slurm scripts
#   P/share/applications, P/share/icons, P/share/man/man1
# Included from the top CMakeLists.txt once every program target is defined.

set(kuvo3_programs kuvo3-cli)
foreach(program kuvo3 kuvo3-import kuvo3-sample)
  if(TARGET ${program})
    list(APPEND kuvo3_programs ${program})
  endif()
endforeach()
install(TARGETS ${kuvo3_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kuvo3-cli-maps RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kuvo3)

# The LAZ decoder with its pinned laz-perf, installed by npm ci into the destination.
if(TARGET kuvo3-import)
  set(kuvo3_lazperf_dir ${CMAKE_INSTALL_DATADIR}/kuvo3/lazperf)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/import/lazperf/lazcat.js DESTINATION ${kuvo3_lazperf_dir})
  install(FILES ${CMAKE_SOURCE_DIR}/import/lazperf/package.json ${CMAKE_SOURCE_DIR}/import/lazperf/package-lock.json
          DESTINATION ${kuvo3_lazperf_dir})
  option(KUVO3_INSTALL_LAZPERF "Run npm ci for the LAZ decoder when installing" ON)
  if(KUVO3_INSTALL_LAZPERF)
    find_program(KUVO3_NPM npm)
    install(CODE "set(kuvo3_npm \"${KUVO3_NPM}\")\nset(kuvo3_lazperf_dir \"${kuvo3_lazperf_dir}\")")
    install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_lazperf.cmake)
  endif()
endif()

# The cluster scripts: submit-map.sh finds the two job scripts in its own folder.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/cluster/submit-map.sh ${CMAKE_SOURCE_DIR}/tools/cluster/local-slurm.sh
                 ${CMAKE_SOURCE_DIR}/tools/cluster/kuvo3-map.sbatch ${CMAKE_SOURCE_DIR}/tools/cluster/kuvo3-join.sbatch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kuvo3/cluster)

if(TARGET kuvo3)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kuvo3.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/kuvo3.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Man pages, made from each program's --help and --version when it is built (not in the
# sanitizer and fuzz builds, which are for tests, not for installing).
find_program(KUVO3_HELP2MAN help2man)
find_program(KUVO3_GZIP gzip)
if(KUVO3_SANITIZE OR KUVO3_BUILD_FUZZERS)
  # no man pages
elseif(KUVO3_HELP2MAN AND KUVO3_GZIP)
  set(kuvo3_name_kuvo3 "the KUVO3 LiDAR estimator window")
  set(kuvo3_name_kuvo3-cli "the KUVO3 LiDAR estimator, batch command")
  set(kuvo3_name_kuvo3-import "bring LAS/LAZ point clouds, terrain models and plot tables into KUVO3's files")
  set(kuvo3_name_kuvo3-sample "write a simulated input set for the KUVO3 LiDAR estimator")
  set(kuvo3_man_pages)
  foreach(program IN LISTS kuvo3_programs)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen --unset=KUVO3_ROOT
              ${KUVO3_HELP2MAN} --no-info --no-discard-stderr --section=1 "--name=${kuvo3_name_${program}}"
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${KUVO3_GZIP} -9nf ${page}
      DEPENDS ${program}
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND kuvo3_man_pages ${page}.gz)
  endforeach()
  add_custom_target(kuvo3-man-pages ALL DEPENDS ${kuvo3_man_pages})
  install(FILES ${kuvo3_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no man pages (tools/setup.sh installs help2man)")
endif()
