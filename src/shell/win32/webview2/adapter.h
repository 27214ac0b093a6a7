// The web engine on Windows: the installed WebView2 runtime, driven through its public COM API.
// Built against the SDK's header when the build is given the SDK, else against our stand-in header,
// in which case only tests use it (with fake runtime objects).
#pragma once

#include <memory>

#include "shell/win32/web_engine.h"

namespace velk::shell::win32 {

// The local origin's requests are intercepted under this pattern.
inline constexpr wchar_t LOCAL_REQUEST_FILTER[] = L"http://velkarithe.localhost/*";

[[nodiscard]] std::unique_ptr<web_engine> make_webview2_engine();

}  // namespace velk::shell::win32
