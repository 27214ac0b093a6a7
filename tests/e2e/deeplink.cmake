# Deep links and later launches in the real window (Xvfb, openbox, a private session bus).
# Each case is its own test; included by the folder's list once the client and Xvfb are known.
foreach(case first_and_later invalid_text xdg_open twenty spaces read_only no_bus)
  add_test(NAME e2e.deeplink_${case}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/deeplink_test.py
                   $<TARGET_FILE:velkarithe> ${case})
  set_tests_properties(e2e.deeplink_${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
