#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velk::shell::capture_devices;
using velk::shell::decide_permission;
using velk::shell::kept_menu_items;
using velk::shell::menu_item;
using velk::shell::permission_decision;
using velk::shell::permission_kind;

constexpr permission_decision ALLOW = permission_decision::allow;
constexpr permission_decision DENY = permission_decision::deny;
constexpr permission_decision ASK = permission_decision::ask;

velk::url::origin origin_of(const char* address) {
  return velk::url::parse(address)->origin();
}

struct kind_row {
  const char* what;
  permission_kind kind;
  permission_decision game;  // for frames of the game server origin; every other requester: deny
};

// Every kind, for each kind of requester: the game's main frame and its subframes, the local start
// page, and other origins (a foreign frame, the game's host on another port or scheme, an opaque
// origin).
TEST(permissions, one_table_for_every_kind_and_requester) {
  const auto game = origin_of("https://play.example:8443");
  const kind_row kinds[] = {
      {"pointer lock", permission_kind::pointer_lock, ALLOW},
      {"notifications", permission_kind::notifications, ALLOW},
      {"camera", permission_kind::camera, ASK},
      {"microphone", permission_kind::microphone, ASK},
      {"screen capture", permission_kind::screen_capture, DENY},
      {"location", permission_kind::location, DENY},
      {"MIDI system exclusive", permission_kind::midi_system_exclusive, DENY},
      {"sensors", permission_kind::sensors, DENY},
      {"local fonts", permission_kind::local_fonts, DENY},
      {"window management", permission_kind::window_management, DENY},
      {"file access", permission_kind::file_access, DENY},
      {"clipboard read", permission_kind::clipboard_read, DENY},
      {"storage access", permission_kind::storage_access, DENY},
      {"protected media", permission_kind::protected_media, DENY},
      {"device information", permission_kind::device_information, DENY},
      {"several downloads", permission_kind::multiple_downloads, DENY},
      {"autoplay with sound", permission_kind::autoplay, ALLOW},
      {"a kind the table does not know", permission_kind::other, DENY},
  };
  struct requester {
    const char* what;
    velk::url::origin origin;
    bool main_frame;
    bool is_game;
  };
  const requester requesters[] = {
      {"the game's main frame", origin_of("https://play.example:8443/lobby"), true, true},
      {"a game subframe", origin_of("https://play.example:8443/frame"), false, true},
      {"the local start page", origin_of("velkarithe-app://velkarithe.localhost/index.html"), true,
       false},
      {"the local start page (Windows)", origin_of("http://velkarithe.localhost/index.html"), true,
       false},
      {"a foreign frame", origin_of("https://ads.example/frame"), false, false},
      {"a foreign main frame", origin_of("https://ads.example/"), true, false},
      {"the game host, other port", origin_of("https://play.example/"), false, false},
      {"the game host over http", origin_of("http://play.example:8443/"), false, false},
      {"a sub-domain", origin_of("https://ads.play.example:8443/"), false, false},
      {"an opaque origin", velk::url::origin{}, false, false},
      {"a data: frame", origin_of("data:text/html,x"), false, false},
  };
  for (const auto& k : kinds) {
    for (const auto& r : requesters) {
      const permission_decision expected = r.is_game ? k.game : DENY;
      EXPECT_EQ(decide_permission({k.kind, r.origin, r.main_frame}, game), expected)
          << k.what << " from " << r.what;
    }
  }
  EXPECT_EQ(decide_permission({permission_kind::pointer_lock, velk::url::origin{}, true},
                              velk::url::origin{}),
            DENY)
      << "an opaque game origin matches nothing";
}

struct menu_row {
  const char* what;
  std::vector<menu_item> items;
  std::vector<std::size_t> kept;
};

TEST(permissions, context_menu_keeps_the_small_menu) {
  constexpr auto CUT = menu_item::cut;
  constexpr auto COPY = menu_item::copy;
  constexpr auto PASTE = menu_item::paste;
  constexpr auto ALL = menu_item::select_all;
  constexpr auto GUESS = menu_item::spelling_guess;
  constexpr auto LINK = menu_item::copy_link;
  constexpr auto SEP = menu_item::separator;
  constexpr auto OTHER = menu_item::other;
  const menu_row rows[] = {
      // Empty space: back, forward, reload, inspect.
      {"empty space", {OTHER, OTHER, OTHER, SEP, OTHER}, {}},
      {"nothing at all", {}, {}},
      // A text field, with spelling guesses above.
      {"a text field",
       {GUESS, GUESS, SEP, OTHER, OTHER, SEP, CUT, COPY, PASTE, OTHER, SEP, ALL, SEP, OTHER, OTHER,
        SEP, OTHER},
       {0, 1, 5, 6, 7, 8, 10, 11}},
      {"a selection", {COPY, SEP, OTHER, SEP, OTHER}, {0}},
      // A link: open, open in new window, download, copy address; inspect.
      {"a link", {OTHER, OTHER, OTHER, LINK, SEP, OTHER}, {3}},
      {"a linked image", {OTHER, OTHER, OTHER, LINK, SEP, OTHER, OTHER, OTHER, SEP, OTHER}, {3}},
      {"a selected link", {OTHER, LINK, SEP, COPY, SEP, OTHER}, {1, 2, 3}},
      {"separators in a row", {CUT, SEP, SEP, OTHER, SEP, COPY}, {0, 4, 5}},
      {"leading and trailing separators", {SEP, COPY, SEP}, {1}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(kept_menu_items(r.items), r.kept) << r.what;
  }
}

TEST(permissions, capture_prompt_language_and_devices) {
  struct row {
    const char* language;
    capture_devices devices;
    std::string message;
    std::string allow;
  };
  const row rows[] = {
      {"en-US", capture_devices::camera, "Velkarithe wants to use your camera.", "Allow"},
      {"en-US", capture_devices::microphone, "Velkarithe wants to use your microphone.", "Allow"},
      {"pt-BR", capture_devices::camera_and_microphone,
       "Velkarithe wants to use your camera and microphone.", "Allow"},
      {"es-AR", capture_devices::camera, "Velkarithe quiere usar tu cámara.", "Permitir"},
      {"ES", capture_devices::microphone, "Velkarithe quiere usar tu micrófono.", "Permitir"},
      {"es", capture_devices::camera_and_microphone,
       "Velkarithe quiere usar tu cámara y tu micrófono.", "Permitir"},
  };
  for (const auto& r : rows) {
    const auto prompt = velk::shell::capture_prompt_for(r.language, r.devices);
    EXPECT_EQ(prompt.message, r.message) << r.language;
    EXPECT_EQ(prompt.allow, r.allow) << r.language;
  }
}

}  // namespace
