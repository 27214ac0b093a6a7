// Builds made with the engine SDK: the shell's web engine is the WebView2 adapter.
#include "shell/win32/webview2/adapter.h"

namespace velk::shell::win32 {

std::unique_ptr<web_engine> make_web_engine() {
  return make_webview2_engine();
}

}  // namespace velk::shell::win32
