# The package's copyright file, in the machine-readable format: the program's own licence, then
# the notices of every library linked into it (libedit, libbsd and libmd, where their archives are
# linked in), as the library's own Debian package gives them. QUAVIX_BUILT_USING names the source
# packages and versions inside, for the package's Built-Using field. Included from
# install.cmake, with QUAVIX_LINKED_ARCHIVES from src/CMakeLists.txt.
set(QUAVIX_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
set(QUAVIX_BUILT_USING "")

# In a cross build against a folder of unpacked packages, the database of those packages is in
# that folder (cmake/cross-linux-gnu.cmake).
set(dpkg_query dpkg-query)
set(root "")
foreach(folder IN ITEMS "${CMAKE_SYSROOT}" "${QUAVIX_CROSS_ROOT}")
  if(folder AND EXISTS "${folder}/var/lib/dpkg/status")
    set(dpkg_query dpkg-query "--admindir=${folder}/var/lib/dpkg")
    set(root "${folder}")
    break()
  endif()
endforeach()

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE own_copyright REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" own_copyright "${own_copyright}")
execute_process(
  COMMAND awk "/^Permission/ { on = 1 } on { print ($0 == \"\" ? \" .\" : \" \" $0) }"
          ${PROJECT_SOURCE_DIR}/LICENSE
  OUTPUT_VARIABLE own_licence COMMAND_ERROR_IS_FATAL ANY)
set(files_part "")
set(licences_part "")
foreach(archive IN LISTS QUAVIX_LINKED_ARCHIVES)
  file(REAL_PATH "${archive}" archive)
  string(LENGTH "${root}" root_length)
  string(SUBSTRING "${archive}" ${root_length} -1 path)
  # Debian records the file where its package put it, which may be under /lib, not /usr/lib.
  string(REGEX REPLACE "^/usr/" "/" unmerged "${path}")
  set(owner "")
  foreach(candidate "${path}" "${unmerged}")
    execute_process(COMMAND ${dpkg_query} --search "${candidate}" OUTPUT_VARIABLE found
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:,]+(:[a-z0-9]+)?" owner "${found}")
    if(owner)
      break()
    endif()
  endforeach()
  if(NOT owner)
    message(WARNING "${archive} belongs to no Debian package: its notices are not in the copyright file")
    continue()
  endif()
  execute_process(COMMAND ${dpkg_query} --show "--showformat=\${source:Package}\\t\${source:Version}"
                          "${owner}"
                  OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\t.*" "" source_name "${source}")
  string(REGEX REPLACE ".*\t" "" source_version "${source}")
  string(REGEX REPLACE ":.*" "" owner_name "${owner}")
  set(notices "${root}/usr/share/doc/${owner_name}/copyright")
  if(NOT EXISTS "${notices}")
    message(FATAL_ERROR "${owner} has no ${notices}")
  endif()
  list(FIND built_using_names "${source_name}" seen)
  if(NOT seen EQUAL -1)
    continue()
  endif()
  list(APPEND built_using_names "${source_name}")
  list(APPEND QUAVIX_BUILT_USING "${source_name} (= ${source_version})")
  foreach(part files licenses)
    execute_process(
      COMMAND awk -v prefix=${source_name} -v part=${part}
              -f ${PROJECT_SOURCE_DIR}/cmake/debian/linked_copyright.awk "${notices}"
      OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    if(part STREQUAL "files")
      string(APPEND files_part
             "Comment: ${source_name} ${source_version}, linked into the program from ${owner_name}\n"
             "${text}")
    else()
      string(APPEND licences_part "${text}")
    endif()
  endforeach()
endforeach()
string(JOIN ", " QUAVIX_BUILT_USING ${QUAVIX_BUILT_USING})
file(WRITE ${QUAVIX_COPYRIGHT}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: quavix\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${own_copyright}\n"
     "License: Expat\n"
     "${own_licence}"
     "\n"
     "${files_part}"
     "${licences_part}")
