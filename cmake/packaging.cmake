# What players get: on Linux a Debian package (CPack, DEB generator; build the `linux-release`
# preset, then `cmake --build --preset linux-release --target package`), on Windows a release folder
# that runs as it is (target `windows-release-folder`, or `package` for the same as a zip file).
# Identity values come from the application manifest, as everywhere else.
include(GNUInstallDirs)

set(VELK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME ${VELK_packageName})
set(CPACK_PACKAGE_VERSION ${VELK_version})
set(CPACK_PACKAGE_VENDOR ${VELK_productName})
set(CPACK_PACKAGE_CONTACT "Velkarithe <packages@velkarithe.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velkarithe.com")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the online game Velkarithe")
set(CPACK_STRIP_FILES ON)
# Compress with every core.
set(CPACK_THREADS 0)

if(WIN32)
  # The players' folder: the stripped program, the engine's loader and a short README with Windows
  # line ends.
  configure_file(${VELK_PACKAGING_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS velkarithe RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The engine's loader, which the program loads from its own folder, and its licence.
  install(FILES ${VELK_WEBVIEW2_LOADER_DLL} DESTINATION .)
  install(FILES ${VELK_WEBVIEW2_LICENSE} DESTINATION . RENAME WebView2Loader-LICENSE.txt)

  set(VELK_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
  add_custom_target(windows-release-folder
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELK_RELEASE_DIR}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${VELK_RELEASE_DIR} --strip
    DEPENDS velkarithe
    COMMENT "Release folder for players: ${VELK_RELEASE_DIR}"
    VERBATIM)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(velk_linux ${VELK_PACKAGING_DIR}/linux)
  # Relocations read-only before the program runs, as Debian links its own packages.
  target_link_options(velkarithe PRIVATE LINKER:-z,relro,-z,now)
  target_link_options(velkarithe_shell PRIVATE LINKER:-z,relro,-z,now)
  install(TARGETS velkarithe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The window shell, which only the running instance loads, in the package's own folder; the
  # executable finds it there relative to itself.
  install(TARGETS velkarithe_shell LIBRARY DESTINATION ${VELK_SHELL_MODULE_DIR})
  # A stripped install also drops the compilers' notes, as Debian's own packages do.
  string(CONFIGURE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file IN ITEMS "@CMAKE_INSTALL_BINDIR@/velkarithe" "@VELK_SHELL_MODULE_DIR@/shell.so")
        execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
                        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  ]] velk_strip_notes @ONLY)
  install(CODE "${velk_strip_notes}")
  # The menu entry: the same desktop file id as the per-user entry every launch writes, so the two
  # are one application to the desktop (see the README).
  install(FILES ${velk_linux}/${VELK_identifier}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The metainfo, manual page and changelog are configured from the manifest (cmake/manifest.cmake).
  install(FILES ${VELK_PACKAGING_GENERATED}/${VELK_identifier}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size IN ITEMS 32 128 256 512)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${VELK_identifier}.png)
  endforeach()

  # Manual page and changelog, compressed as Debian wants them: no name or time in the gzip header.
  set(velk_gz_dir ${CMAKE_BINARY_DIR}/packaging)
  set(velk_gz_files)
  foreach(pair IN ITEMS "velkarithe.6|velkarithe.6.gz" "changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(
      OUTPUT ${velk_gz_dir}/${target}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${velk_gz_dir}/plain
      COMMAND ${CMAKE_COMMAND} -E copy ${VELK_PACKAGING_GENERATED}/${source} ${velk_gz_dir}/plain/${source}
      COMMAND gzip -9nf ${velk_gz_dir}/plain/${source}
      COMMAND ${CMAKE_COMMAND} -E rename ${velk_gz_dir}/plain/${source}.gz ${velk_gz_dir}/${target}
      DEPENDS ${VELK_PACKAGING_GENERATED}/${source}
      VERBATIM)
    list(APPEND velk_gz_files ${velk_gz_dir}/${target})
  endforeach()
  add_custom_target(velk_package_docs ALL DEPENDS ${velk_gz_files})
  install(FILES ${velk_gz_dir}/velkarithe.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${velk_gz_dir}/changelog.gz ${velk_linux}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${velk_linux}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${VELK_packageName})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "One window that shows the game Velkarithe, with a start page that checks
that the game server answers. Game pages stay in the window; links to other
sites open in the default web browser, and velkarithe:// links from a web
sign-in come back to the running window.")
  # Dependencies are what the linked libraries need, as dpkg-shlibdeps finds them; the web
  # engine's AAC decoder: games ship AAC, and without it the engine has none (canPlayType gives "",
  # decodeAudioData fails), while WebKitGTK only recommends it; the two programs of the engine's
  # sandbox, which the client turns on wherever they work; and the engine at the version the shell's
  # behaviour was measured on (Debian 12 has 2.50, Debian 13 2.54), above the older one that its
  # symbols alone would ask for.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libwebkit2gtk-4.1-0 (>= 2.50), gstreamer1.0-libav, bubblewrap, xdg-dbus-proxy")
  # Indexes the menu entry's scheme at install time, so links work before the first start too.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS desktop-file-utils)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
