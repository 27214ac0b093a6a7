// The web engine under the Win32 shell, as small as the shell needs: the installed runtime's
// version, a web view in a window, navigation, the navigation-starting question, the local origin's
// requests and the page-to-shell messages. The build picks the implementation; without an engine
// SDK it is the one that reports no runtime, so the program takes the missing-runtime path.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "base/result.h"
#include "shell/shell.h"

namespace velk::shell::win32 {

struct view_options {
  std::string user_agent;
  color background;
  std::wstring data_folder;  // the per-user profile folder; empty: the engine's default
  // Run at document start in the top frame only: the facilities' scripts, then the window's own.
  std::vector<std::string> main_frame_scripts;
};

struct view_callbacks {
  // Asked before every top-level navigation, redirects included, with the address as the engine has
  // it. Cancel stops the navigation.
  std::function<navigation_decision(std::string_view address)> navigation_starting;
  // A request on the local origin (http://LOCAL_HOST): the path and query, still percent-encoded.
  std::function<assets::response(std::string_view target)> serve_local;
  // A message a page posted to the shell, with the address of the page that sent it. The answer
  // goes back to that page.
  std::function<std::string(std::string_view message, std::string_view source)> message;
};

class web_view {
 public:
  web_view() = default;
  web_view(const web_view&) = delete;
  web_view& operator=(const web_view&) = delete;
  virtual ~web_view() = default;

  virtual result<void> navigate(std::string_view address) = 0;
  // The view fills this part of its window's client area.
  virtual void set_bounds(const RECT& bounds) = 0;
};

class web_engine {
 public:
  web_engine() = default;
  web_engine(const web_engine&) = delete;
  web_engine& operator=(const web_engine&) = delete;
  virtual ~web_engine() = default;

  // The installed runtime's version text, or nothing when no runtime can be found. Asked once,
  // while the shell is built.
  virtual std::optional<std::string> runtime_version() = 0;
  // A view in `parent`, which it fills until told otherwise.
  virtual result<std::unique_ptr<web_view>> create_view(HWND parent, view_options options,
                                                        view_callbacks callbacks) = 0;
};

// The engine this build was made with.
std::unique_ptr<web_engine> make_web_engine();

}  // namespace velk::shell::win32
