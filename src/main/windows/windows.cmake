# The Windows program's resources (icon group, version, manifest), from the Win32 shell backend.
velk_win32_resources(velkarithe)
# Release builds ship without symbols: about half the size.
target_link_options(velkarithe PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
# The engine's loader beside the program in the build tree too, where the program looks for it.
add_custom_command(TARGET velkarithe POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELK_WEBVIEW2_LOADER_DLL}
          $<TARGET_FILE_DIR:velkarithe>
  VERBATIM)
