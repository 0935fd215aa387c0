set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dorvikxdr)

install(TARGETS dorvikxdr dorvikbase dorvikxdr_with_base EXPORT dorvikxdr-targets)
install(DIRECTORY include/ platform/include/ DESTINATION ${DORVIK_INSTALL_INCLUDEDIR})

install(EXPORT dorvikxdr-targets NAMESPACE dorvikxdr:: DESTINATION ${package_dir})
write_basic_package_version_file(dorvikxdr-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/dorvikxdr-config.cmake ${PROJECT_BINARY_DIR}/dorvikxdr-config-version.cmake
  DESTINATION ${package_dir})

# The file finds the prefix from its own place, so that `cmake --install --prefix` works.
file(RELATIVE_PATH pc_includedir ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR}/dorvikxdr)
configure_file(cmake/dorvikxdr.pc.in dorvikxdr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dorvikxdr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
