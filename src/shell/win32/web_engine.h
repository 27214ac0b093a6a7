// The web engine under the Win32 shell, as small as the shell needs: the installed runtime's
// version, a web view in a window, navigation, the navigation-starting question, the local origin's
// requests, the page-to-shell messages, new-window requests, the page's fullscreen state, focus,
// visibility and the engine's processes ending. The program's build uses the WebView2 adapter; a
// test build may link another engine in its place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "base/result.h"
#include "shell/reconnect.h"
#include "shell/shell.h"

namespace velk::shell::win32 {

// The local origin as the engine serves it: plain http on LOCAL_HOST at the default port. The first
// page, the off notice's base and the view's request filter all start with it.
inline constexpr std::string_view LOCAL_ORIGIN_SCHEME = "http";
[[nodiscard]] inline std::string local_origin() {
  return std::string(LOCAL_ORIGIN_SCHEME).append("://").append(LOCAL_HOST);
}

struct view_options {
  std::string user_agent;
  color background;
  std::wstring data_folder;  // the per-user profile folder; empty: the engine's default
  // The URL opener's page script, after the command channel's entry point that it talks to.
  bool opener_page_script = false;
  // Run at document start in the top frame only, after the shell's own scripts.
  std::vector<std::string> main_frame_scripts;
  // The game's frames get what the game's pages may ask for; opaque: no frame is the game's.
  url::origin game_origin;
  // How long a new engine after the old one's process ended may take to make the view before the
  // restart counts as failed; 0: no limit.
  UINT restart_limit_ms = 0;
};

// Which of the engine's processes under a view ended unexpectedly: the page's (the engine starts
// another and the page can be loaded again), or the engine's own (the view is gone and has to be
// made again).
enum class process_ending { page, engine };

// Every callback is called from within the engine's event; none may show modal UI or run a nested
// message loop, so anything of that kind is posted to the window and done from there.
struct view_callbacks {
  // Asked before every top-level navigation, redirects included, with the address as the engine has
  // it. Cancel stops the navigation.
  std::function<navigation_decision(std::string_view address)> navigation_starting;
  // A request on the local origin (http://LOCAL_HOST): the path and query, still percent-encoded.
  std::function<assets::response(std::string_view target)> serve_local;
  // A message a page posted to the shell, with the address of the page that sent it. The answer
  // goes back to that page.
  std::function<std::string(std::string_view message, std::string_view source)> message;
  // A page asked for a new window, which is never made: a request a user's click started, for an
  // http or https address, is handed here to open in the user's browser; others come to nothing.
  std::function<void(std::string_view address)> open_in_browser;
  // The page entered (true) or left (false) fullscreen.
  std::function<void(bool fullscreen)> fullscreen_changed;
  // A process under the view ended unexpectedly.
  std::function<void(process_ending ending)> process_ended;
  // The page's process is busy and does not answer; raised again every few seconds while it lasts.
  std::function<void()> page_unresponsive;
  // A restart (after the engine's own process ended) could not make a new engine: the view failed.
  std::function<void()> restart_failed;
  // What a probe found: whether the server answered.
  std::function<void(bool answered)> probe_answered;
  // A top-level navigation that navigation_starting let through has ended: the address it was
  // asked with, whether it loaded, and otherwise how it failed.
  std::function<void(std::string_view address, bool loaded, const webview2_load_failure& failure)>
      navigation_completed;
  // The page let go after ask_to_leave: it had no beforeunload to run, or the player chose to
  // leave in the engine's question. The window may close now.
  std::function<void()> leave_allowed;
};

// A view is made at once and becomes ready (or fails) later, as the engine starts.
enum class view_status { starting, ready, failed };

class web_view {
 public:
  web_view() = default;
  web_view(const web_view&) = delete;
  web_view& operator=(const web_view&) = delete;
  virtual ~web_view() = default;

  [[nodiscard]] virtual view_status status() const = 0;
  // Why the view failed; empty otherwise.
  [[nodiscard]] virtual std::string failure() const = 0;
  virtual result<void> navigate(std::string_view address) = 0;
  // The view fills this part of its window's client area.
  virtual void set_bounds(const RECT& bounds) = 0;
  // A hidden view renders nothing (its window is minimised).
  virtual void set_visible(bool visible) = 0;
  // The keyboard focus goes into the page.
  virtual void move_focus() = 0;
  // The window moved: the engine's pop-ups (a <select>'s list) open at the new place.
  virtual void parent_moved() = 0;
  // Loads the current page again.
  virtual void reload() = 0;
  // Shows a page of the shell's own in place of the current one: it is not judged by
  // navigation_starting, and its completion is not reported.
  virtual void show_page(std::string_view html) = 0;
  // After the engine's own process ended: a new engine and view, on the page the view last showed,
  // then every address asked for since the old engine ended (a deep link), in order. The view is
  // starting again until it is ready or fails (restart_failed), and it fails when the new engine
  // has not made the view within the options' restart limit. After a restart, addresses asked for
  // while the view is failed are kept for the next restart.
  virtual void restart() = 0;
  // While the shell's own page shows: asks for `address` from that page as the start page asks for
  // the server, and reports through probe_answered. False when no probe could be started.
  virtual bool probe(std::string_view address) = 0;
  // Before the window closes: lets the page run its beforeunload, and leave_allowed follows once it
  // lets go. False when the page cannot be asked (no page, or no view yet): the window closes at
  // once. Nothing follows when the player stays.
  virtual bool ask_to_leave() = 0;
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
  // Whether the program's own part of the engine (the loader beside it) is there: without it no
  // runtime can be reached, whether one is installed or not.
  [[nodiscard]] virtual bool loader_found() const = 0;
  // A view in `parent`, which it fills until told otherwise.
  virtual result<std::unique_ptr<web_view>> create_view(HWND parent, view_options options,
                                                        view_callbacks callbacks) = 0;
};

// The engine this build was made with.
std::unique_ptr<web_engine> make_web_engine();

}  // namespace velk::shell::win32
