# The web-engine layer: the WebView2 adapter against fake runtime objects, and the whole Windows
# program with a scripted engine in place of the runtime (a test build only).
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
