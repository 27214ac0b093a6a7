# What pages may ask of the engine on Windows: the WebView2 page policy (permission requests,
# external schemes, the context menu, the view's settings) against fake runtime objects under Wine.
if(NOT WIN32)
  return()
endif()
# The fakes' stubs (webview2_tests.cmake) cover the interfaces the policy's fakes implement.
add_executable(velk_webview2_policy_test webview2_policy_test.cpp)
target_link_libraries(velk_webview2_policy_test PRIVATE velk_webview2_fakes GTest::gtest_main)
add_test(NAME webview2_page_policy COMMAND velk_webview2_policy_test)
set_tests_properties(webview2_page_policy PROPERTIES LABELS wine)
