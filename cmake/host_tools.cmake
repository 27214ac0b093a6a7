# In a cross build the build-time programs (tools/) must run on the build machine, so they are built
# again as a project of their own with the host's compiler. The targets velk_packer and
# velk_brotli_dictionary then name the host programs, as they do in a native build.
include(ExternalProject)
find_program(VELK_HOST_C_COMPILER NAMES cc gcc clang REQUIRED)
find_program(VELK_HOST_CXX_COMPILER NAMES c++ g++ clang++ REQUIRED)
set(velk_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(velk_host_packer ${velk_host_tools_dir}/packer/velk_packer)
set(velk_host_dictionary ${velk_host_tools_dir}/brotli_dictionary/velk_brotli_dictionary)
ExternalProject_Add(velk_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
  BINARY_DIR ${velk_host_tools_dir}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${VELK_HOST_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${VELK_HOST_CXX_COMPILER}
    -DVELKARITHE_WERROR=${VELKARITHE_WERROR}
  INSTALL_COMMAND ""
  # The sub-build decides itself whether anything changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${velk_host_packer} ${velk_host_dictionary}
  USES_TERMINAL_BUILD ON)
add_executable(velk_packer IMPORTED GLOBAL)
set_target_properties(velk_packer PROPERTIES IMPORTED_LOCATION ${velk_host_packer})
add_executable(velk_brotli_dictionary IMPORTED GLOBAL)
set_target_properties(velk_brotli_dictionary PROPERTIES IMPORTED_LOCATION ${velk_host_dictionary})
