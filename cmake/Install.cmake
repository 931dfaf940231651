include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Halvane)

install(TARGETS halvane EXPORT HalvaneTargets)
install(DIRECTORY include/halvane TYPE INCLUDE)
install(EXPORT HalvaneTargets NAMESPACE Halvane:: DESTINATION ${package_dir})

write_basic_package_version_file(HalvaneConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/HalvaneConfig.cmake ${PROJECT_BINARY_DIR}/HalvaneConfigVersion.cmake
        DESTINATION ${package_dir})

# Relative paths, so that the file also holds for `cmake --install --prefix`.
file(RELATIVE_PATH HALVANE_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH HALVANE_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH HALVANE_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/halvane.pc.in halvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/halvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
