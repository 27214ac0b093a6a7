// The loader DLL beside the executable, and the program's engine made with it.
#include <string>

#include "platform/windows/module_path.h"
#include "shell/win32/optional_functions.h"
#include "shell/win32/state.h"
#include "shell/win32/webview2/adapter.h"

namespace velk::shell::win32 {

webview2_loader load_webview2_loader() {
  webview2_loader loader;
  std::optional<std::wstring> path = platform::module_path();
  if (!path) {
    return loader;
  }
  const std::size_t slash = path->find_last_of(L"\\/");
  path->resize(slash == std::wstring::npos ? 0 : slash + 1);
  path->append(L"WebView2Loader.dll");
  // A full path: the search order is not consulted for the DLL itself.
  HMODULE module = LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return loader;
  }
  loader.create_environment = function_cast<decltype(loader.create_environment)>(
      GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"));
  loader.browser_version = function_cast<decltype(loader.browser_version)>(
      GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString"));
  return loader;
}

std::unique_ptr<web_engine> make_web_engine() {
  return make_webview2_engine(load_webview2_loader());
}

}  // namespace velk::shell::win32
