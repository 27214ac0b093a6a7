// The window shell: one native window per label, each with an embedded web view, an event loop on
// the main thread, a local origin that serves the packed files, and the facilities the program adds
// (single instance, URL opener). The program sees only this interface; what each backend (gtk/,
// win32/) defines behind it is listed in backend.h, and CMake picks the backend by the files it
// compiles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
// A game page's message to the shell that asks for an address as if the page had navigated to it
// (the tag, a line break, the address): the navigation filter judges it, and the page stays.
inline constexpr std::string_view OPEN_MESSAGE_TAG = "velk-open";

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

// The addresses a window keeps, described once for the program's judging and for each engine's
// own fast path. An address is in an entry when its scheme is `scheme` (empty: any), its host is
// `host` (empty: any host but `except_host`) and, unless any_port, its port is `port` (empty: the
// scheme's default). With by_origin, the address's origin is compared instead of the address, so
// that the blob: addresses made by pages of that origin are in too.
struct scope_entry {
  std::string scheme = {};
  std::string host = {};
  bool any_port = true;
  std::optional<std::uint16_t> port = {};
  std::string except_host = {};
  bool by_origin = false;

  friend bool operator==(const scope_entry&, const scope_entry&) = default;
};
using navigation_scope = std::vector<scope_entry>;

// Whether the address itself is in the entry (by_origin aside): what an engine can tell from the
// address's text alone.
[[nodiscard]] bool address_in(const scope_entry& entry, const url::url& target);
// Whether the address is in the scope, by_origin entries compared by origin.
[[nodiscard]] bool in_scope(std::span<const scope_entry> scope, const url::url& target);

enum class navigation_decision { allow, cancel };

struct navigation_verdict {
  navigation_decision decision = navigation_decision::cancel;
  // Set only with a cancel: the address the shell hands to the URL opener, always an http or https
  // address in its serialised form.
  std::optional<std::string> open;

  friend bool operator==(const navigation_verdict&, const navigation_verdict&) = default;
};

// Judges a top-level navigation of the window, navigations the shell starts included. Pure: the
// shell carries the verdict out. It must allow every address of the window's scope, which the
// shell may let through without asking.
using navigation_callback = std::function<navigation_verdict(const url::url& target)>;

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
  std::vector<std::string> main_frame_scripts;  // run at document start, top frame only
  navigation_scope scope;                       // see scope_entry
  navigation_callback on_navigation;            // empty: every navigation is allowed
  // The game's origin: its frames get what the game's pages may ask for (permissions, sound without
  // a click, downloads), and every other frame is foreign. Opaque (the default): no frame is the
  // game's.
  url::origin game_origin;
  // The game server's addresses: when a page of these cannot be loaded because the server cannot be
  // reached, the window shows a notice in its place and tries the address again by itself
  // (shell/reconnect.h). Empty: the engine's own error page.
  navigation_scope reconnect_scope;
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

// The running application. Copies are cheap handles to the same application.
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

// The program's hooks, which cross into the shell once, as this one value.
struct program_hooks {
  setup_hook setup;
  second_launch_handler on_second_launch;  // called only with the single-instance facility
};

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

  builder& single_instance();
  builder& url_opener(opener_page_script script);

  // Initialises the facilities in the order added. Nothing when the single-instance facility
  // handed this launch over to the running instance: the launch is done.
  //
  // Where the program and the shell are one executable (Windows), the program's hooks cross here.
  // Where the shell is a module that only the running instance loads (Linux), the executable links
  // neither hook, and the module's entry hands them over instead (shell/module_entry.h).
#ifdef _WIN32
  result<std::optional<built_app>> build(shell::context context, program_hooks hooks);
#else
  result<std::optional<built_app>> build(shell::context context);
#endif

 private:
  std::unique_ptr<detail::builder_state> state_;
};

}  // namespace velk::shell
