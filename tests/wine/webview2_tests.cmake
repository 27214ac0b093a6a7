# The web-engine layer: the WebView2 adapter against fake runtime objects, and the shipped Windows
# program with a scripted stand-in for the engine's loader DLL.
# The registered scripts, run by Node (where it is installed) on the build machine: the top-frame
# guard and the channel's page side against its host side.
find_program(VELK_NODE node)
if(NOT CMAKE_CROSSCOMPILING AND VELK_NODE AND TARGET velk_app)
  set(velk_wv2_src ${PROJECT_SOURCE_DIR}/src/shell/win32/webview2)
  add_executable(velk_webview2_page_tool webview2_page_tool.cpp ${velk_wv2_src}/page_scripts.cpp
    ${velk_wv2_src}/command_channel.cpp)
  target_link_libraries(velk_webview2_page_tool PRIVATE velk_app)
  add_test(NAME webview2_page_scripts COMMAND ${VELK_NODE}
    ${CMAKE_CURRENT_SOURCE_DIR}/webview2_page_scripts_test.js
    $<TARGET_FILE:velk_webview2_page_tool> ${VELKARITHE_SERVER})
  set_tests_properties(webview2_page_scripts PROPERTIES LABELS unit)
endif()

if(NOT WIN32)
  return()
endif()

# Stubs of the SDK interfaces the fakes implement, generated from the SDK's own header.
set(velk_wv2_stubs ${CMAKE_CURRENT_BINARY_DIR}/webview2_stubs/webview2_stubs.h)
set(velk_wv2_stubbed ICoreWebView2 ICoreWebView2_22 ICoreWebView2Settings2 ICoreWebView2Controller2
  ICoreWebView2Environment ICoreWebView2WebResourceResponse
  ICoreWebView2NavigationStartingEventArgs ICoreWebView2WebResourceRequest
  ICoreWebView2WebResourceRequestedEventArgs ICoreWebView2WebMessageReceivedEventArgs
  ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2ProcessFailedEventArgs
  ICoreWebView2NavigationCompletedEventArgs2 ICoreWebView2AcceleratorKeyPressedEventArgs2
  ICoreWebView2HttpRequestHeaders ICoreWebView2DownloadStartingEventArgs
  ICoreWebView2DownloadOperation ICoreWebView2Profile4
  # The page policy's (webview2_policy_tests.cmake)
  ICoreWebView2_18 ICoreWebView2Settings ICoreWebView2PermissionRequestedEventArgs3
  ICoreWebView2Deferral ICoreWebView2LaunchingExternalUriSchemeEventArgs
  ICoreWebView2ContextMenuRequestedEventArgs ICoreWebView2ContextMenuItemCollection
  ICoreWebView2ContextMenuItem)
list(GET VELK_WEBVIEW2_INCLUDE 0 velk_wv2_header_dir)
find_program(VELK_PYTHON python3 REQUIRED)
add_custom_command(OUTPUT ${velk_wv2_stubs}
  COMMAND ${VELK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/webview2_stubs.py
          ${velk_wv2_header_dir}/WebView2.h ${velk_wv2_stubs} ${velk_wv2_stubbed}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/webview2_stubs.py ${velk_wv2_header_dir}/WebView2.h
  COMMENT "Stubs of the WebView2 interfaces for the test fakes"
  VERBATIM)
add_library(velk_webview2_fakes STATIC webview2_fakes.cpp ${velk_wv2_stubs})
target_include_directories(velk_webview2_fakes SYSTEM PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/webview2_stubs)
target_link_libraries(velk_webview2_fakes PUBLIC velk_shell ole32 shlwapi)

add_executable(velk_webview2_adapter_test webview2_adapter_test.cpp)
target_link_libraries(velk_webview2_adapter_test PRIVATE velk_webview2_fakes velk_app
  GTest::gtest_main)
add_test(NAME webview2_adapter COMMAND velk_webview2_adapter_test)
set_tests_properties(webview2_adapter PROPERTIES LABELS wine)

# A stand-in for the SDK's loader DLL: the same two exports, with a runtime scripted from a rules
# file. The tests put it beside an unchanged copy of the release folder's velkarithe.exe.
add_library(velk_webview2_scripted_loader SHARED webview2_scripted_loader.cpp)
target_link_libraries(velk_webview2_scripted_loader PRIVATE velk_webview2_fakes velk_platform
  user32 shell32 ole32)
set_target_properties(velk_webview2_scripted_loader PROPERTIES
  OUTPUT_NAME WebView2Loader PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scripted
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scripted)
target_link_options(velk_webview2_scripted_loader PRIVATE -static)

find_program(VELK_XVFB_RUN xvfb-run)
find_program(VELK_WINE wine)
if(VELK_XVFB_RUN AND VELK_WINE)
  # Against the release folder that tests/wine/CMakeLists.txt makes before the Wine tests. Each case
  # as "name[:screen:dpi[:taskbar]]": a 1920x1080 screen at 96 DPI without a taskbar unless it says
  # otherwise. The placement cases, one per screen, each have a 40 px taskbar; the last two have a
  # minimum size taller than the work area (1366x768 at 125 %, 1920x1080 at 175 %).
  foreach(spec start_page deep_link_first_launch deep_link_later_launch restore_and_focus
          new_window controller_fails environment_fails environment_busy creation_never_answers
          restart_fails restart_never_answers links_during_restart page_unresponsive fullscreen window_states process_failures
          handover_during_start close_while_starting navigation_handler_fails server_lost
          server_lost_spanish server_lost_any_failure browser_keys close_asks_the_page link_past_beforeunload downloads
          dpi_scaling:2560x1600:144 fits_the_work_area:1024x768:96:40
          fits_the_work_area_scaled:1920x1200:144:40 fits_the_work_area_1366_125:1366x768:120:40
          fits_the_work_area_1920_175:1920x1080:168:40)
    string(REPLACE ":" ";" parts ${spec})
    list(APPEND parts 1920x1080 96 0)
    list(GET parts 0 name)
    list(GET parts 1 screen)
    list(GET parts 2 dpi)
    list(LENGTH parts count)
    set(taskbar 0)
    if(count EQUAL 7)
      list(GET parts 3 taskbar)
    endif()
    set(xvfb_args "-screen 0 ${screen}x24")
    if(NOT taskbar EQUAL 0)
      string(APPEND xvfb_args " -noreset")  # keeps the work area set before the program starts
    endif()
    string(REGEX REPLACE "_(scaled|[0-9]+_[0-9]+)$" "" case ${name})
    add_test(NAME webview2_scripted_${name}
      COMMAND ${VELK_XVFB_RUN} -a -s "${xvfb_args}" ${VELK_PYTHON}
        ${CMAKE_CURRENT_SOURCE_DIR}/webview2_scripted_test.py ${case}
        --release ${CMAKE_BINARY_DIR}/release
        --loader $<TARGET_FILE:velk_webview2_scripted_loader>
        --tool $<TARGET_FILE:velk_wine_tool>
        --server ${VELKARITHE_SERVER} --dpi ${dpi} --taskbar ${taskbar})
    set_tests_properties(webview2_scripted_${name} PROPERTIES LABELS wine TIMEOUT 300
      FIXTURES_REQUIRED release_folder)
  endforeach()
endif()
