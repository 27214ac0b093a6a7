# The players' installer under Wine: silent and interactive installs, the WebView2 Runtime step with
# stand-ins for curl.exe and Microsoft's bootstrapper, upgrade, uninstall and signing. Each case runs
# in fresh Wine prefixes (see installer_tests.py).
if(NOT TARGET windows-installer)
  return()
endif()

add_executable(velk_installer_probe installer_probe.cpp)
target_link_libraries(velk_installer_probe PRIVATE velk_platform advapi32 ole32 uuid shell32 user32
  crypt32)

add_executable(velk_installer_standin installer_standin.cpp)
target_link_libraries(velk_installer_standin PRIVATE velk_platform advapi32 shell32)

find_program(VELK_OSSLSIGNCODE osslsigncode)
find_program(VELK_OPENSSL openssl)
set(velk_installer_cases install start_page runtime runtime_prompt upgrade running uninstall
  uninstall_prompt)
if(VELK_OSSLSIGNCODE AND VELK_OPENSSL)
  list(APPEND velk_installer_cases signing)
endif()
foreach(case IN LISTS velk_installer_cases)
  add_test(NAME installer_${case}
    COMMAND ${VELK_XVFB_RUN} -a ${VELK_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/installer_tests.py ${case}
      --installer ${VELK_INSTALLER}
      --release ${VELK_RELEASE_DIR}
      --make ${VELK_INSTALLER_SCRIPT}
      --config ${VELK_INSTALLER_CONFIG}
      --probe $<TARGET_FILE:velk_installer_probe>
      --standin $<TARGET_FILE:velk_installer_standin>
      --tool $<TARGET_FILE:velk_wine_tool>
      --loader $<TARGET_FILE:velk_webview2_scripted_loader>)
  set_tests_properties(installer_${case} PROPERTIES LABELS wine TIMEOUT 600
    FIXTURES_REQUIRED release_folder)
endforeach()
