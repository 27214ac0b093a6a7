# The WebView2 SDK for the Windows build: one pinned version of the Microsoft.Web.WebView2 NuGet
# package, fetched once by the .NET SDK's own NuGet client into the build tree, checked against the
# SHA-512 recorded here, and unpacked by us from the checked archive (never from the client's own
# extraction), so that nothing unchecked reaches the compiler or the release folder. Later configures
# find the checked files and work offline.
#
# Sets VELK_WEBVIEW2_INCLUDE (WebView2.h, the case fix for <EventToken.h> and webview2_uuids.h, the
# interface IDs for MinGW's __uuidof) and VELK_WEBVIEW2_LOADER_DLL (the x64 loader).
set(VELK_WEBVIEW2_VERSION 1.0.3719.77)
set(VELK_WEBVIEW2_SHA512
    0a9abb1068228e208dd258354654d9b99711933ca8fd4494f5c1093123e1e851b83cb8e64c4a49e4d2ae26a434e8e36755501109c4cb7f7d488e3845254ac0a7)

set(velk_wv2_root ${CMAKE_BINARY_DIR}/_deps/webview2)
set(velk_wv2_id microsoft.web.webview2)
set(velk_wv2_nupkg
    ${velk_wv2_root}/packages/${velk_wv2_id}/${VELK_WEBVIEW2_VERSION}/${velk_wv2_id}.${VELK_WEBVIEW2_VERSION}.nupkg)
set(velk_wv2_sdk ${velk_wv2_root}/sdk-${VELK_WEBVIEW2_VERSION})
set(velk_wv2_stamp ${velk_wv2_sdk}/checked.sha512)

function(velk_webview2_sha512_ok file out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(SHA512 ${file} got)
    if(got STREQUAL VELK_WEBVIEW2_SHA512)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The interface IDs as __CRT_UUID_DECL lines, from the header's own MIDL_INTERFACE("...") lines and
# the interface name on the line after each.
function(velk_webview2_uuids header out)
  file(STRINGS ${header} lines REGEX "MIDL_INTERFACE\\(\"|^    [A-Za-z0-9_]+ : public ")
  set(text "// Generated from WebView2.h ${VELK_WEBVIEW2_VERSION}: the interface IDs for __uuidof.\n")
  string(APPEND text "#pragma once\n#include <WebView2.h>\n")
  set(guid "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)")
      set(guid ${CMAKE_MATCH_1})
    elseif(guid AND line MATCHES "^    ([A-Za-z0-9_]+) : public ")
      set(name ${CMAKE_MATCH_1})
      if(NOT guid MATCHES "^([0-9a-fA-F]+)-([0-9a-fA-F]+)-([0-9a-fA-F]+)-([0-9a-fA-F]+)-([0-9a-fA-F]+)$")
        message(FATAL_ERROR "WebView2.h: unreadable interface ID ${guid} of ${name}")
      endif()
      set(words "0x${CMAKE_MATCH_1},0x${CMAKE_MATCH_2},0x${CMAKE_MATCH_3}")
      set(tail "${CMAKE_MATCH_4}${CMAKE_MATCH_5}")
      string(LENGTH "${tail}" tail_length)
      if(NOT tail_length EQUAL 16)
        message(FATAL_ERROR "WebView2.h: unreadable interface ID ${guid} of ${name}")
      endif()
      foreach(at RANGE 0 14 2)
        string(SUBSTRING "${tail}" ${at} 2 byte)
        string(APPEND words ",0x${byte}")
      endforeach()
      string(APPEND text "__CRT_UUID_DECL(${name},${words})\n")
      set(guid "")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count LESS 100)
    message(FATAL_ERROR "WebView2.h: only ${count} interface IDs found")
  endif()
  file(WRITE ${out} "${text}")
endfunction()

# The stamp holds the hash of the archive the files came from.
set(velk_wv2_unpacked FALSE)
if(EXISTS ${velk_wv2_stamp})
  file(READ ${velk_wv2_stamp} velk_wv2_stamped)
  string(STRIP "${velk_wv2_stamped}" velk_wv2_stamped)
  if(velk_wv2_stamped STREQUAL VELK_WEBVIEW2_SHA512)
    set(velk_wv2_unpacked TRUE)
  endif()
endif()

if(NOT velk_wv2_unpacked)
  velk_webview2_sha512_ok(${velk_wv2_nupkg} velk_wv2_have)
  if(NOT velk_wv2_have)
    find_program(VELK_DOTNET dotnet)
    if(NOT VELK_DOTNET)
      message(FATAL_ERROR "The Windows build needs the WebView2 SDK, which is fetched with the "
        ".NET SDK's NuGet client, and no `dotnet` command was found: install the .NET SDK "
        "(8 or later) and configure again.")
    endif()
    # A project that only references the package; the target framework is the installed SDK's own,
    # so the restore needs nothing but the package itself.
    execute_process(COMMAND ${VELK_DOTNET} --version OUTPUT_VARIABLE velk_dotnet_version
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE velk_dotnet_status)
    if(NOT velk_dotnet_status EQUAL 0 OR NOT velk_dotnet_version MATCHES "^([0-9]+)\\.")
      message(FATAL_ERROR "`${VELK_DOTNET} --version` failed: install the .NET SDK (8 or later).")
    endif()
    set(velk_wv2_project ${velk_wv2_root}/fetch/fetch.csproj)
    file(WRITE ${velk_wv2_project} "<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup><TargetFramework>net${CMAKE_MATCH_1}.0</TargetFramework></PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${VELK_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
    message(STATUS "WebView2 SDK: fetching ${VELK_WEBVIEW2_VERSION} with ${VELK_DOTNET}")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
              ${VELK_DOTNET} restore ${velk_wv2_project} --packages ${velk_wv2_root}/packages
      RESULT_VARIABLE velk_wv2_status OUTPUT_VARIABLE velk_wv2_output ERROR_VARIABLE velk_wv2_output)
    if(NOT velk_wv2_status EQUAL 0)
      message(FATAL_ERROR "Fetching the WebView2 SDK failed (dotnet restore):\n${velk_wv2_output}")
    endif()
    velk_webview2_sha512_ok(${velk_wv2_nupkg} velk_wv2_have)
    if(NOT velk_wv2_have)
      file(REMOVE ${velk_wv2_nupkg})
      message(FATAL_ERROR "The fetched WebView2 package does not have the SHA-512 recorded in "
        "cmake/webview2_sdk.cmake; it was removed and nothing of it is used.")
    endif()
  endif()
  # Only what the build uses, from the checked archive.
  file(REMOVE_RECURSE ${velk_wv2_sdk})
  file(MAKE_DIRECTORY ${velk_wv2_sdk})
  file(ARCHIVE_EXTRACT INPUT ${velk_wv2_nupkg} DESTINATION ${velk_wv2_sdk}
       PATTERNS build/native/include/WebView2.h build/native/x64/WebView2Loader.dll
                LICENSE.txt)
  # MinGW-w64 spells the header that WebView2.h includes in lower case.
  file(WRITE ${velk_wv2_sdk}/include/EventToken.h "#include <eventtoken.h>\n")
  velk_webview2_uuids(${velk_wv2_sdk}/build/native/include/WebView2.h
                      ${velk_wv2_sdk}/include/webview2_uuids.h)
  file(WRITE ${velk_wv2_stamp} "${VELK_WEBVIEW2_SHA512}\n")
endif()

set(VELK_WEBVIEW2_INCLUDE ${velk_wv2_sdk}/build/native/include ${velk_wv2_sdk}/include)
set(VELK_WEBVIEW2_LOADER_DLL ${velk_wv2_sdk}/build/native/x64/WebView2Loader.dll)
set(VELK_WEBVIEW2_LICENSE ${velk_wv2_sdk}/LICENSE.txt)
