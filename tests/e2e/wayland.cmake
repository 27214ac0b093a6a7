# The client in a Wayland session (headless sway, run as an ordinary user; see wayland.py): one test
# per case of wayland_test.py, beside the X11 ones. Included by the folder's list once the client is
# known.
find_program(VELK_SWAY sway)
find_program(VELK_GRIM grim)
find_program(VELK_WTYPE wtype)
if(NOT VELK_SWAY OR NOT VELK_GRIM OR NOT VELK_WTYPE)
  message(STATUS "Wayland e2e tests skipped: sway, grim and wtype are needed")
  return()
endif()
foreach(case handover deeplink keys downloads sandbox opener)
  add_test(NAME e2e.wayland_${case}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/wayland_test.py
                   $<TARGET_FILE:velkarithe> ${case})
  set_tests_properties(e2e.wayland_${case} PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "VELK_E2E_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/artifacts")
endforeach()
