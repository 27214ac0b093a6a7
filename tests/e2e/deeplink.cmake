# Deep links and later launches in the real window (Xvfb, openbox, a private session bus).
# Each case is its own test; included by the folder's list, or by tests/platform until there is one.
if(TARGET velkarithe AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/harness.py)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(case first_and_later xdg_open twenty spaces read_only no_bus)
    add_test(NAME e2e_deeplink_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/deeplink_test.py
                     $<TARGET_FILE:velkarithe> ${case})
    # The fixture's port is fixed, so these never run beside another window test.
    set_tests_properties(e2e_deeplink_${case} PROPERTIES LABELS e2e TIMEOUT 300
                         RESOURCE_LOCK velk_display_fixture)
  endforeach()
endif()
