// The web engine on Windows: the installed WebView2 runtime, driven through its public COM API as
// the engine SDK's header declares it.
#pragma once

// clang-format off
#include <windows.h>
#include <webview2_uuids.h>  // WebView2.h and the interface IDs for __uuidof
// clang-format on

#include <memory>

#include "shell/win32/web_engine.h"

namespace velk::shell::win32 {

// The two loader functions the adapter uses. Either may be missing: the loader could not be had.
struct webview2_loader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) browser_version = nullptr;
};

// The SDK's loader, WebView2Loader.dll, from the program's own folder and nowhere else, so that no
// other copy on the search path can stand in for it. Loaded once and kept for the process's life.
[[nodiscard]] webview2_loader load_webview2_loader();

[[nodiscard]] std::unique_ptr<web_engine> make_webview2_engine(webview2_loader loader);

}  // namespace velk::shell::win32
