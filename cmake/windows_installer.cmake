# The players' Windows installer (target `windows-installer`): every file of the release folder,
# installed per user with Start menu and Apps & features entries, built by NSIS's makensis (Debian's
# `nsis`). Output: ${CMAKE_BINARY_DIR}/velkarithe-setup-<version>.exe. Signed when a code-signing
# certificate is given (packaging/windows/sign.sh). Part of the default build when the tests are on,
# since the Wine tests install it.
if(NOT WIN32)
  return()
endif()
find_program(VELK_MAKENSIS makensis)
if(NOT VELK_MAKENSIS)
  message(STATUS "No makensis: the Windows installer is not built (Debian package nsis)")
  return()
endif()

# What the installer runs on a downloaded WebView2 bootstrapper before it runs the bootstrapper:
# exit 0 only for a file with a trusted Authenticode signature by Microsoft.
add_executable(velk_signature_check ${VELK_PACKAGING_DIR}/windows/signature_check.cpp)
target_compile_options(velk_signature_check PRIVATE -municode)
target_link_options(velk_signature_check PRIVATE -municode -s)
target_link_libraries(velk_signature_check PRIVATE velk_warnings wintrust crypt32)
set(VELK_INSTALLER_SIGNATURE_CHECK "$<TARGET_FILE:velk_signature_check>")

# Names the installer shares with the program: the executable, the URL scheme
# (src/platform/registration.h) and the icon compiled into the executable.
set(VELK_INSTALLER_EXE "$<TARGET_FILE_NAME:velkarithe>")
set(VELK_INSTALLER_SCHEME velkarithe)
set(VELK_INSTALLER_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(velk_installer_dir ${CMAKE_BINARY_DIR}/installer)
configure_file(${VELK_PACKAGING_DIR}/windows/installer_config.nsh.in
               ${velk_installer_dir}/installer_config.nsh.in @ONLY)
file(GENERATE OUTPUT ${velk_installer_dir}/installer_config.nsh
     INPUT ${velk_installer_dir}/installer_config.nsh.in)
set(VELK_INSTALLER_CONFIG ${velk_installer_dir}/installer_config.nsh)
set(VELK_INSTALLER_SCRIPT ${VELK_PACKAGING_DIR}/windows/make_installer.sh)
set(VELK_INSTALLER ${CMAKE_BINARY_DIR}/${VELK_packageName}-setup-${VELK_version}.exe)

if(VELKARITHE_TESTS)
  set(velk_installer_all ALL)
endif()
# Built from the release folder as that target makes it, whatever files it holds.
add_custom_target(windows-installer ${velk_installer_all}
  COMMAND ${VELK_INSTALLER_SCRIPT} ${VELK_INSTALLER_CONFIG} ${VELK_RELEASE_DIR} ${VELK_INSTALLER}
  BYPRODUCTS ${VELK_INSTALLER}
  COMMENT "Windows installer: ${VELK_INSTALLER}"
  VERBATIM)
add_dependencies(windows-installer windows-release-folder velk_signature_check)
