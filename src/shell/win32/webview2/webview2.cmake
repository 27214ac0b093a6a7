# The web engine on Windows: the WebView2 adapter, compiled against the engine SDK's own header
# (fetched and checked by cmake/webview2_sdk.cmake, from the top-level CMakeLists.txt). The loader is the SDK's WebView2Loader.dll,
# loaded at run time from the program's own folder: MinGW cannot link the SDK's static loader, an
# MSVC library that needs MSVC's runtime (security cookie, control-flow guard, thread-safe statics).
set(velk_wv2_dir ${CMAKE_CURRENT_LIST_DIR})

target_sources(velk_shell PRIVATE ${velk_wv2_dir}/adapter.cpp ${velk_wv2_dir}/loader.cpp
  ${velk_wv2_dir}/page_scripts.cpp ${velk_wv2_dir}/command_channel.cpp
  ${velk_wv2_dir}/permissions.cpp ${velk_wv2_dir}/downloads.cpp)
target_include_directories(velk_shell SYSTEM PUBLIC ${VELK_WEBVIEW2_INCLUDE})
# The channel's per-run key comes from the system's CSPRNG.
target_link_libraries(velk_shell PRIVATE bcrypt shlwapi ole32 comdlg32 shell32)
