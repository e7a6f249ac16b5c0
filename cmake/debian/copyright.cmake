# The package's copyright file, in the machine-readable format: the program's own licence. No
# library is linked into the program but the C++ run time, whose licence (the GCC run-time library
# exception) asks for no notice. Included from install.cmake.
set(QUAVIX_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE own_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" own_copyright "${own_copyright}")
execute_process(
  COMMAND awk "/^Permission/ { on = 1 } on { print ($0 == \"\" ? \" .\" : \" \" $0) }"
          ${PROJECT_SOURCE_DIR}/LICENSE
  OUTPUT_VARIABLE own_licence COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${QUAVIX_COPYRIGHT}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: quavix\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${own_copyright}\n"
     "License: Expat\n"
     "${own_licence}")
