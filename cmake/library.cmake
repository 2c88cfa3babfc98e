# libvelk, static and shared, from the objects of every unit; its install
# with the public header, a CMake package (find_package(velk)) and a
# pkg-config file (velk.pc).
#
# Install components: programs (velk and the companion commands), shared
# (libvelk.so), static (libvelk.a), development (the header, the package
# files and velk.pc).

get_property(_velk_objects GLOBAL PROPERTY VELK_UNIT_OBJECTS)
add_library(velk_static STATIC ${_velk_objects})
add_library(velk_shared SHARED ${_velk_objects})
set_target_properties(velk_static PROPERTIES OUTPUT_NAME velk EXPORT_NAME velk_static
                                             POSITION_INDEPENDENT_CODE ON)
set_target_properties(velk_shared PROPERTIES OUTPUT_NAME velk EXPORT_NAME velk
                                             VERSION ${PROJECT_VERSION}
                                             SOVERSION ${PROJECT_VERSION_MAJOR})
foreach(_target velk_static velk_shared)
  target_include_directories(${_target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${_target} INTERFACE cxx_std_17)
  # A sanitized library needs its runtime in every program that links it.
  if(VELK_SANITIZE)
    target_link_options(${_target} INTERFACE -fsanitize=address,undefined)
  endif()
endforeach()
# The static library's users link these themselves (the package's
# dependencies below); the shared one carries them.
target_link_libraries(velk_static PRIVATE OpenMP::OpenMP_CXX LAPACK::LAPACK BLAS::BLAS)
target_link_libraries(velk_shared PRIVATE OpenMP::OpenMP_CXX LAPACK::LAPACK BLAS::BLAS)
add_library(velk::velk ALIAS velk_shared)
add_library(velk::velk_static ALIAS velk_static)

install(FILES ${PROJECT_SOURCE_DIR}/include/velk/velk.hpp ${PROJECT_SOURCE_DIR}/include/velk/uncertainty.hpp
              ${PROJECT_SOURCE_DIR}/include/velk/place.hpp
              ${PROJECT_SOURCE_DIR}/include/velk/run_folder.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velk COMPONENT development)
install(TARGETS velk_shared EXPORT velkSharedTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT shared)
install(TARGETS velk_static EXPORT velkStaticTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT static)

set(_velk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velk)
install(EXPORT velkSharedTargets NAMESPACE velk:: DESTINATION ${_velk_cmake_dir} COMPONENT shared)
install(EXPORT velkStaticTargets NAMESPACE velk:: DESTINATION ${_velk_cmake_dir} COMPONENT static)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/velkConfig.cmake
              ${PROJECT_BINARY_DIR}/velkConfigVersion.cmake
        DESTINATION ${_velk_cmake_dir} COMPONENT development)

# velk.pc: Libs links the library; Libs.private adds what a static link
# needs. The prefix is found from the file's own place, so the file stays
# right under any install prefix.
set(_velk_private "")
foreach(_lib ${LAPACK_LIBRARIES} ${BLAS_LIBRARIES} ${OpenMP_CXX_LIBRARIES})
  if(_lib MATCHES "^-")
    list(APPEND _velk_private ${_lib})
  elseif(_lib MATCHES "/lib([^/]+)\\.(so|a)[.0-9]*$")
    set(_name ${CMAKE_MATCH_1})
    get_filename_component(_dir ${_lib} DIRECTORY)
    if(NOT _dir MATCHES "^/(usr/)?lib")
      list(APPEND _velk_private "-L${_dir}")
    endif()
    list(APPEND _velk_private "-l${_name}")
  endif()
endforeach()
if(VELK_SANITIZE)
  list(APPEND _velk_private -fsanitize=address,undefined)
endif()
list(REMOVE_DUPLICATES _velk_private)
list(JOIN _velk_private " " VELK_PC_LIBS_PRIVATE)
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(VELK_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(VELK_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
file(RELATIVE_PATH VELK_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/velk.pc.in ${PROJECT_BINARY_DIR}/velk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velk.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
