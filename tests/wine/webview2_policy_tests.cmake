# What pages may ask of the engine on Windows: the WebView2 page policy (permission requests,
# external schemes, the context menu, the view's settings) against fake runtime objects under Wine.
if(NOT WIN32)
  return()
endif()
set(velk_policy_stubs ${CMAKE_CURRENT_BINARY_DIR}/webview2_policy_stubs/webview2_policy_stubs.h)
set(velk_policy_stubbed ICoreWebView2_18 ICoreWebView2Settings
  ICoreWebView2PermissionRequestedEventArgs3 ICoreWebView2Deferral
  ICoreWebView2LaunchingExternalUriSchemeEventArgs ICoreWebView2ContextMenuRequestedEventArgs
  ICoreWebView2ContextMenuItemCollection ICoreWebView2ContextMenuItem)
list(GET VELK_WEBVIEW2_INCLUDE 0 velk_policy_header_dir)
find_program(VELK_PYTHON python3 REQUIRED)
add_custom_command(OUTPUT ${velk_policy_stubs}
  COMMAND ${VELK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/webview2_stubs.py
          ${velk_policy_header_dir}/WebView2.h ${velk_policy_stubs} ${velk_policy_stubbed}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/webview2_stubs.py ${velk_policy_header_dir}/WebView2.h
  COMMENT "Stubs of the WebView2 interfaces for the page policy's fakes"
  VERBATIM)
add_executable(velk_webview2_policy_test webview2_policy_test.cpp ${velk_policy_stubs})
target_include_directories(velk_webview2_policy_test SYSTEM PRIVATE
  ${CMAKE_CURRENT_BINARY_DIR}/webview2_policy_stubs)
target_link_libraries(velk_webview2_policy_test PRIVATE velk_shell GTest::gtest_main)
add_test(NAME webview2_page_policy COMMAND velk_webview2_policy_test)
set_tests_properties(webview2_page_policy PROPERTIES LABELS wine)
