# `cmake --install <build> --prefix P` puts the kit where other projects find it:
#   P/include/halvex/<subsystem>/*.h      the kit's headers
#   P/lib/libhalvex.a, libhalvex_memory.a the static libraries
#   P/bin/Skelvar2                        the benchmark program
#   P/lib/cmake/HalvexGDK/                the CMake package (find_package(HalvexGDK))
#   P/lib/pkgconfig/halvex.pc             the pkg-config file
#   P/share/doc/HalvexGDK/                the notices, the README and examples/,
#                                         the examples' sources as a project of their own
include(CMakePackageConfigHelpers)

set(HALVEX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/HalvexGDK)

install(EXPORT HalvexGDKTargets
  NAMESPACE HalvexGDK::
  FILE HalvexGDKTargets.cmake
  DESTINATION ${HALVEX_CMAKE_PACKAGE_DIR})

# Where SDL3's own package was found here, as a hint for the consumer's search.
set(HALVEX_SDL3_DIR_HINT "${SDL3_DIR}")
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/HalvexGDKConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/HalvexGDKConfig.cmake
  INSTALL_DESTINATION ${HALVEX_CMAKE_PACKAGE_DIR})
# 0.x versions promise nothing across minor versions.
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/HalvexGDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/HalvexGDKConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/HalvexGDKConfigVersion.cmake
  DESTINATION ${HALVEX_CMAKE_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own place, so the installed tree
# can be moved. The libraries are static: their dependencies are in Requires,
# so a plain `pkg-config --libs halvex` links.
file(RELATIVE_PATH HALVEX_PC_TO_PREFIX
  /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" HALVEX_PC_TO_PREFIX "${HALVEX_PC_TO_PREFIX}")
set(HALVEX_PC_CFLAGS "")
if(HALVEX_SYSTEM_ALLOCATOR)
  set(HALVEX_PC_CFLAGS " -DHALVEX_SYSTEM_ALLOCATOR=1")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/halvex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/halvex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/halvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The project carries no licence file of its own; the notice it has is the one
# of the font its GUI glyphs are drawn from.
install(FILES
  ${PROJECT_SOURCE_DIR}/assets/FONT-LICENSE.txt
  ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The examples' sources, with the level, sheets and sounds they read, as a
# project that builds them against this installed kit (examples/CMakeLists.txt).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN "__pycache__" EXCLUDE)
