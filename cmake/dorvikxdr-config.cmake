include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(DORVIK_TIRPC REQUIRED QUIET IMPORTED_TARGET libtirpc)

include(${CMAKE_CURRENT_LIST_DIR}/dorvikxdr-targets.cmake)
