# Cross-compiling for another Linux architecture with Debian's cross compiler for it (g++-TRIPLET),
# its libraries taken from a folder of that architecture's Debian packages unpacked (dpkg-deb -x),
# its programs run under qemu-user. Set QUAVIX_CROSS_TRIPLET (say s390x-linux-gnu) and
# QUAVIX_CROSS_ROOT (that folder); .ci/cross makes both.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${QUAVIX_CROSS_TRIPLET}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUAVIX_CROSS_TRIPLET QUAVIX_CROSS_ROOT)

set(CMAKE_CXX_COMPILER ${QUAVIX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUAVIX_CROSS_TRIPLET})

# The cross compiler's own C library is in /usr/TRIPLET; the other libraries in the folder.
set(CMAKE_FIND_ROOT_PATH "${QUAVIX_CROSS_ROOT}" /usr/${QUAVIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian puts some libraries under /lib, others under /usr/lib.
set(lib_dir "${QUAVIX_CROSS_ROOT}/usr/lib/${QUAVIX_CROSS_TRIPLET}")
set(base_lib_dir "${QUAVIX_CROSS_ROOT}/lib/${QUAVIX_CROSS_TRIPLET}")
set(link_flags "-L${lib_dir} -L${base_lib_dir} -Wl,-rpath-link,${lib_dir}:${base_lib_dir}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")
# The folder's headers are system headers, as /usr/include is to the native compiler: their
# warnings are not the project's.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${QUAVIX_CROSS_ROOT}/usr/include")
set(ENV{PKG_CONFIG_LIBDIR} "${lib_dir}/pkgconfig:${QUAVIX_CROSS_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUAVIX_CROSS_ROOT}")

# The test programs, listed and run by ctest, and the tools of the build run under qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${QUAVIX_CROSS_TRIPLET})
