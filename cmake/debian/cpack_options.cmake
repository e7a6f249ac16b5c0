# Read by cpack for each generator it runs.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_CUSTOM_INSTALL_VARIABLES "QUAVIX_DEBIAN_LAYOUT=ON")
endif()
