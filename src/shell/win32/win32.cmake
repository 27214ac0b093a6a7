# The Win32 backend: system libraries, the web engine choice, and the executable's resources.
target_link_libraries(velk_shell PUBLIC velk_platform PRIVATE user32 gdi32 shell32 ole32 uuid)

# Resources: icon group 32512, version resource 1 and manifest resource 1, all in language 1033.
set(velk_win32_dir ${CMAKE_CURRENT_LIST_DIR})
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" velk_version_parts "${VELK_version}")
set(VELK_RC_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
set(VELK_RC_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(VELK_RC_MANIFEST ${velk_win32_dir}/resources/velkarithe.manifest)
set(VELK_WIN32_RC ${VELK_GENERATED_DIR}/win32/velkarithe.rc)
configure_file(${velk_win32_dir}/resources/velkarithe.rc.in ${VELK_WIN32_RC} @ONLY)
# Read by velk_win32_resources from whichever folder defines the executable.
set_property(GLOBAL PROPERTY VELK_WIN32_RC ${VELK_WIN32_RC})
set_property(GLOBAL PROPERTY VELK_WIN32_RC_INPUTS ${VELK_RC_ICON} ${VELK_RC_MANIFEST})

# An executable with the program's resources; GUI subsystem unless asked for a console (the test
# programs keep theirs).
function(velk_win32_resources target)
  cmake_parse_arguments(arg "CONSOLE" "" "" ${ARGN})
  get_property(rc GLOBAL PROPERTY VELK_WIN32_RC)
  get_property(inputs GLOBAL PROPERTY VELK_WIN32_RC_INPUTS)
  # Source properties belong to the folder that compiles the file.
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${inputs})
  target_sources(${target} PRIVATE ${rc})
  if(NOT arg_CONSOLE)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/webview2/webview2.cmake)  # the WebView2 adapter
