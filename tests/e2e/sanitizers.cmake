# In a build with AddressSanitizer (the linux-asan preset), the window tests that take the client
# through its life (start-up with and without the engine's sandbox, closing, reconnecting, the web
# process ending, deep links and later launches, downloads) carry the label `sanitized` as well,
# which CI runs there. Every window test of such a build runs its client with leak checking off: the
# leak checker's tracer crashes at the end of a client that has run the web engine ("Tracer caught
# signal 11"), and the exit status with it.
# Included by the folder's list once every window test is known.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  return()
endif()
set(velk_sanitized_e2e_tests
  e2e.window e2e.failures e2e.handover e2e.sandbox e2e.window_life e2e.refused e2e.reconnect
  e2e.web_process e2e.downloads)
foreach(case first_and_later invalid_text xdg_open twenty spaces read_only no_bus)
  list(APPEND velk_sanitized_e2e_tests e2e.deeplink_${case})
endforeach()
set_property(TEST ${velk_sanitized_e2e_tests} APPEND PROPERTY LABELS sanitized)
# The harness hands these on to the client, whose environment is otherwise the test's own.
get_property(velk_e2e_all DIRECTORY PROPERTY TESTS)
set_property(TEST ${velk_e2e_all} APPEND PROPERTY ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=0" "UBSAN_OPTIONS=print_stacktrace=1")
