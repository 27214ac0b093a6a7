# The web-engine layer's WebView2 part. Given the SDK's folder (VELKARITHE_WEBVIEW2_SDK, the unpacked
# SDK package), the adapter is compiled against the SDK's header, the loader is linked, and the
# adapter becomes the shell's web engine. Without it, the same adapter source is compiled against our
# stand-in header into a library that only the tests link; the shell's engine then reports no runtime.
set(VELKARITHE_WEBVIEW2_SDK "" CACHE PATH
    "Folder of the unpacked WebView2 SDK package; empty builds without a web engine")
set(velk_wv2_dir ${CMAKE_CURRENT_LIST_DIR})

# The page and host sides of the command channel: plain text work, in every Windows build.
target_sources(velk_shell PRIVATE ${velk_wv2_dir}/page_scripts.cpp ${velk_wv2_dir}/channel_route.cpp)
# The channel's per-run key comes from the system's CSPRNG.
target_link_libraries(velk_shell PRIVATE bcrypt)

if(VELKARITHE_WEBVIEW2_SDK)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "ARM64|aarch64")
    set(velk_wv2_arch arm64)
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(velk_wv2_arch x64)
  else()
    set(velk_wv2_arch x86)
  endif()
  find_path(VELK_WEBVIEW2_INCLUDE WebView2.h
    PATHS ${VELKARITHE_WEBVIEW2_SDK}/build/native/include ${VELKARITHE_WEBVIEW2_SDK}/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  # The static loader first: then the .exe needs no WebView2Loader.dll beside it.
  find_library(VELK_WEBVIEW2_LOADER NAMES WebView2LoaderStatic WebView2Loader.dll WebView2Loader
    PATHS ${VELKARITHE_WEBVIEW2_SDK}/build/native/${velk_wv2_arch}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VELK_WEBVIEW2_INCLUDE OR NOT VELK_WEBVIEW2_LOADER)
    message(FATAL_ERROR "VELKARITHE_WEBVIEW2_SDK=${VELKARITHE_WEBVIEW2_SDK} does not hold the "
      "WebView2 SDK: need build/native/include/WebView2.h and the loader library in "
      "build/native/${velk_wv2_arch}")
  endif()
  message(STATUS "WebView2: header ${VELK_WEBVIEW2_INCLUDE}, loader ${VELK_WEBVIEW2_LOADER}")
  # The adapter takes the place of the engine that reports no runtime.
  get_target_property(velk_shell_sources velk_shell SOURCES)
  list(FILTER velk_shell_sources EXCLUDE REGEX "/web_engine_none\\.cpp$")
  set_property(TARGET velk_shell PROPERTY SOURCES ${velk_shell_sources})
  target_sources(velk_shell PRIVATE ${velk_wv2_dir}/adapter.cpp ${velk_wv2_dir}/engine_choice.cpp)
  target_include_directories(velk_shell SYSTEM PRIVATE ${VELK_WEBVIEW2_INCLUDE})
  target_link_libraries(velk_shell PRIVATE ${VELK_WEBVIEW2_LOADER} shlwapi ole32 advapi32 version)
else()
  add_library(velk_webview2_standin STATIC ${velk_wv2_dir}/adapter.cpp)
  target_include_directories(velk_webview2_standin SYSTEM PUBLIC ${velk_wv2_dir}/standin)
  target_link_libraries(velk_webview2_standin PUBLIC velk_shell PRIVATE shlwapi ole32)
endif()
