// The window shell: one native window per label, each with an embedded web view, an event loop on
// the main thread, a local origin that serves the packed files, and the facilities the program adds
// (single instance, URL opener). The program sees only this interface; each backend (gtk/, win32/)
// defines the detail:: state types, and CMake picks the backend by the files it compiles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "url/url.h"

namespace velk::shell {

// The local origin that serves the packed files: pages are loaded from LOCAL_SCHEME where the
// backend registers a scheme of its own (Linux), or from http://LOCAL_HOST where the engine
// intercepts requests for a host name (Windows). The navigation filter admits both.
inline constexpr std::string_view LOCAL_SCHEME = "velkarithe-app";
inline constexpr std::string_view LOCAL_HOST = "velkarithe.localhost";

struct color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0xFF;
};

// In logical pixels; the backend scales them by the display's scale factor.
struct logical_size {
  int width = 0;
  int height = 0;
};

enum class navigation_decision { allow, cancel };

// Asked before every top-level navigation of the window, navigations the shell starts included.
using navigation_callback = std::function<navigation_decision(const url::url& target)>;

// Top-level addresses that on_navigation is known to allow without side effects, so that an engine
// which cannot ask it for top-level navigations alone may let them through up front. Empty scheme:
// any scheme; empty host: any host; any_port false: the port must equal `port` (empty is the
// scheme's default); with an empty host, `except_host` (when set) is the one host it does not
// cover. Everything else still goes to on_navigation.
struct navigation_pass {
  std::string scheme;
  std::string host;
  bool any_port = true;
  std::optional<std::uint16_t> port;
  std::string except_host = {};

  friend bool operator==(const navigation_pass&, const navigation_pass&) = default;
};

struct window_options {
  std::string label;
  std::string first_page;  // key of a packed file on the local origin, e.g. "/index.html"
  std::string title;
  std::string user_agent;
  color window_background;
  color webview_background;
  logical_size inner_size{800, 600};
  std::optional<logical_size> min_inner_size;
  std::optional<logical_size> max_inner_size;
  std::vector<std::string> main_frame_scripts;     // run at document start, top frame only
  navigation_callback on_navigation;               // empty: every navigation is allowed
  std::vector<navigation_pass> navigation_passes;  // see navigation_pass
};

namespace detail {
struct app_state;
struct window_state;
struct builder_state;
struct built_state;
}  // namespace detail

// A window of the shell. Requests return an error when the window is gone; callers may ignore it.
class window {
 public:
  explicit window(std::shared_ptr<detail::window_state> state) : state_(std::move(state)) {}

  [[nodiscard]] std::string label() const;
  result<void> navigate(const url::url& target);
  result<void> restore();  // un-minimise
  result<void> focus();    // input focus, brought to the front

 private:
  std::shared_ptr<detail::window_state> state_;
};

// The running application. Copies are cheap handles to the same application ("clone").
class app {
 public:
  explicit app(std::shared_ptr<detail::app_state> state) : state_(std::move(state)) {}

  [[nodiscard]] std::optional<window> find_window(std::string_view label) const;
  result<window> create_window(window_options options);
  // The process's argument list, program path first. An argument that was not valid text is not
  // valid UTF-8 here either (see platform/utf16.h), so it is never taken for a deep link.
  [[nodiscard]] std::vector<std::string> args() const;
  // URL opener: the desktop's default handler for the address; does not wait, ignores the result.
  void open_url(std::string_view address) const;
  [[nodiscard]] const shell::context& context() const;

 private:
  std::shared_ptr<detail::app_state> state_;
};

// Called on the UI thread of the running instance with a later launch's argument list and working
// directory.
using second_launch_handler =
    std::function<void(app& running, std::vector<std::string> args, std::string cwd)>;
// Called once when the event loop starts; an error ends the program.
using setup_hook = std::function<result<void>(app& running)>;

enum class opener_page_script { off, on };

class built_app {
 public:
  explicit built_app(std::unique_ptr<detail::built_state> state);
  built_app(built_app&&) noexcept;
  built_app& operator=(built_app&&) noexcept;
  built_app(const built_app&) = delete;
  built_app& operator=(const built_app&) = delete;
  ~built_app();

  // Takes over the calling thread; returns the process exit status when the event loop ends.
  int run() &&;

 private:
  std::unique_ptr<detail::built_state> state_;
};

class builder {
 public:
  builder();
  builder(const builder&) = delete;
  builder& operator=(const builder&) = delete;
  ~builder();

  builder& single_instance(second_launch_handler handler);
  builder& url_opener(opener_page_script script);
  builder& setup(setup_hook hook);

  // Initialises the facilities in the order added. In a later launch the single-instance facility
  // hands the launch over to the running instance and ends the process with status 0 here.
  result<built_app> build(shell::context context);

 private:
  std::unique_ptr<detail::builder_state> state_;
};

}  // namespace velk::shell
