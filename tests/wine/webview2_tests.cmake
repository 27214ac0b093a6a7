# The web-engine layer: the WebView2 adapter against fake runtime objects, and the whole Windows
# program with a scripted engine in place of the runtime (a test build only).
# The registered scripts, run by Node (where it is installed) on the build machine: the top-frame
# guard and the channel's page side against its host side.
find_program(VELK_NODE node)
if(NOT CMAKE_CROSSCOMPILING AND VELK_NODE AND TARGET velk_app)
  set(velk_wv2_src ${PROJECT_SOURCE_DIR}/src/shell/win32/webview2)
  add_executable(velk_webview2_page_tool webview2_page_tool.cpp ${velk_wv2_src}/page_scripts.cpp
    ${velk_wv2_src}/channel_route.cpp)
  target_link_libraries(velk_webview2_page_tool PRIVATE velk_app)
  add_test(NAME webview2_page_scripts COMMAND ${VELK_NODE}
    ${CMAKE_CURRENT_SOURCE_DIR}/webview2_page_scripts_test.js
    $<TARGET_FILE:velk_webview2_page_tool> ${VELKARITHE_SERVER})
  set_tests_properties(webview2_page_scripts PROPERTIES LABELS unit)
endif()

if(NOT WIN32)
  return()
endif()

if(TARGET velk_webview2_standin)
  add_executable(velk_webview2_adapter_test webview2_adapter_test.cpp webview2_fakes.cpp)
  target_link_libraries(velk_webview2_adapter_test PRIVATE velk_webview2_standin velk_app ole32
    shlwapi GTest::gtest_main)
  add_test(NAME webview2_adapter COMMAND velk_webview2_adapter_test)
  set_tests_properties(webview2_adapter PROPERTIES LABELS wine)
endif()

# The whole program with the scripted engine: its make_web_engine(), given as an object file, is
# found before the shell library's, so the library's engine is never linked in.
add_executable(velkarithe_scripted ${PROJECT_SOURCE_DIR}/src/main/main.cpp
  webview2_scripted_engine.cpp)
target_link_libraries(velkarithe_scripted PRIVATE velk_app)
velk_win32_resources(velkarithe_scripted)

find_program(VELK_XVFB_RUN xvfb-run)
find_program(VELK_PYTHON python3)
find_program(VELK_WINE wine)
if(VELK_XVFB_RUN AND VELK_PYTHON AND VELK_WINE)
  foreach(case start_page deep_link_first_launch deep_link_later_launch)
    add_test(NAME webview2_scripted_${case}
      COMMAND ${VELK_XVFB_RUN} -a ${VELK_PYTHON}
        ${CMAKE_CURRENT_SOURCE_DIR}/webview2_scripted_test.py ${case}
        --exe $<TARGET_FILE:velkarithe_scripted> --server ${VELKARITHE_SERVER})
    set_tests_properties(webview2_scripted_${case} PROPERTIES LABELS wine TIMEOUT 300)
  endforeach()
endif()
