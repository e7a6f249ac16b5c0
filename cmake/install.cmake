# What `cmake --install` lays out and what `cpack` packs: the program, its user manual, its man
# page and the licence. Included from the root CMakeLists.txt.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The Windows ZIP holds quavix.exe and its manual side by side, with the licence.
  # The texts get CR LF line ends, which every Windows editor shows as lines.
  install(TARGETS quavix RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/docs/ReadMe.txt ${PROJECT_BINARY_DIR}/zip/ReadMe.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/zip/ReadMe.txt ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
          DESTINATION .)
  # The MinGW-w64 run time's start-up code and C library parts are linked into quavix.exe, and
  # their licence (ZPL 2.1) asks for its notice with every binary copy. The GCC run time needs
  # none (its run-time library exception), and no winpthreads is linked.
  set(QUAVIX_MINGW_RUNTIME_NOTICE /usr/share/doc/mingw-w64-x86-64-dev/copyright
      CACHE FILEPATH "The notices of the MinGW-w64 run time that the ZIP carries")
  if(EXISTS "${QUAVIX_MINGW_RUNTIME_NOTICE}")
    file(READ ${QUAVIX_MINGW_RUNTIME_NOTICE} QUAVIX_NOTICE)
    string(REPLACE "\n" "\r\n" QUAVIX_NOTICE "${QUAVIX_NOTICE}")
    file(WRITE ${PROJECT_BINARY_DIR}/zip/MinGW-w64-runtime.txt "${QUAVIX_NOTICE}")
    install(FILES ${PROJECT_BINARY_DIR}/zip/MinGW-w64-runtime.txt DESTINATION .)
  else()
    message(WARNING "No notice of the MinGW-w64 run time at ${QUAVIX_MINGW_RUNTIME_NOTICE}: "
                    "set QUAVIX_MINGW_RUNTIME_NOTICE, as the ZIP must carry it")
  endif()
else()
  install(TARGETS quavix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/ReadMe.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/quavix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/layout.cmake.in
                 ${PROJECT_BINARY_DIR}/debian/layout.cmake @ONLY)
  install(SCRIPT ${PROJECT_BINARY_DIR}/debian/layout.cmake)
endif()

set(CPACK_PACKAGE_NAME quavix)
set(CPACK_PACKAGE_VENDOR "the quavix authors")
set(CPACK_PACKAGE_CONTACT "quavix authors <quavix@example.invalid>")
if(NOT WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.cmake)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator for musical note lengths")
set(CPACK_PACKAGE_DESCRIPTION
    "quavix is an interactive console calculator for note lengths. It keeps a\n"
    "running total in ticks: each input line sets it to a note value (whole to\n"
    "sixty-fourth, plain, dotted or double-dotted) or a raw tick count, adds or\n"
    "subtracts one, or multiplies or divides the total by a whole number, and\n"
    "the new total is written as note-length text such as 4 + 8 + 16.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cpack_options.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture of the program built, which is not the build machine's in a cross build.
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE QUAVIX_TARGET_TRIPLET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND dpkg-architecture -t${QUAVIX_TARGET_TRIPLET} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # dpkg-shlibdeps looks for the libraries of that architecture there too.
  if(QUAVIX_CROSS_ROOT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        "${QUAVIX_CROSS_ROOT}/lib/${QUAVIX_TARGET_TRIPLET}"
        "${QUAVIX_CROSS_ROOT}/usr/lib/${QUAVIX_TARGET_TRIPLET}")
  endif()
endif()

include(CPack)
