# The CMake package of libvelk: find_package(velk) gives velk::velk (shared)
# and velk::velk_static, whichever is installed. The static library needs
# OpenMP, LAPACK and BLAS at link time, found here.
include(CMakeFindDependencyMacro)
find_dependency(OpenMP COMPONENTS CXX)
find_dependency(LAPACK)
find_dependency(BLAS)

include(${CMAKE_CURRENT_LIST_DIR}/velkSharedTargets.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/velkStaticTargets.cmake OPTIONAL)
if(NOT TARGET velk::velk AND NOT TARGET velk::velk_static)
  set(velk_FOUND FALSE)
  set(velk_NOT_FOUND_MESSAGE "neither libvelk.so nor libvelk.a is installed beside ${CMAKE_CURRENT_LIST_FILE}")
endif()
