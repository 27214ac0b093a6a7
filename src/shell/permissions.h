// What pages may ask of the engine beyond navigating: one table that both backends consult, each
// mapping its engine's request types onto permission_kind, and the one small context menu both
// show. Platform-free, so that both are tested as tables.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace velk::shell {

// Every kind of request an engine raises that the table answers; `other` stands for any kind it
// does not know, a new one of a later engine included.
enum class permission_kind {
  pointer_lock,
  notifications,
  camera,
  microphone,
  screen_capture,
  location,
  midi_system_exclusive,
  sensors,
  local_fonts,
  window_management,
  file_access,
  clipboard_read,
  storage_access,
  protected_media,
  device_information,
  multiple_downloads,
  autoplay,  // media that starts by itself, with sound
  other,
};

// deny is silent: nothing is shown. ask puts the question to the player, naming the game and the
// device; the answer lasts until the program ends.
enum class permission_decision { allow, deny, ask };

struct permission_request {
  permission_kind kind = permission_kind::other;
  url::origin requester;  // the origin of the frame that asks
  bool main_frame = false;
};

// Frames of the game server origin, the main frame or any of its subframes, get pointer lock,
// notifications and sound without a click, and are asked about camera and microphone; the local
// start page and every other origin get nothing, and neither does any other kind.
[[nodiscard]] permission_decision decide_permission(const permission_request& request,
                                                    const url::origin& game);

// The items a context menu may hold, as far as the menu is concerned; each backend maps its
// engine's items onto these (anything it cannot name is `other`).
enum class menu_item { cut, copy, paste, select_all, spelling_guess, copy_link, separator, other };

// The positions of the items to keep, in order: cut, copy, paste, select all, spelling guesses and
// copy link address stay, everything else goes, and so does every separator that would stand
// first, last or next to another. Empty: no menu opens.
[[nodiscard]] std::vector<std::size_t> kept_menu_items(std::span<const menu_item> items);

// The devices one capture request asks for, and what the question about it says, in the start
// page's two languages (Spanish when the web view's first language is, English otherwise).
enum class capture_devices { camera, microphone, camera_and_microphone };

struct capture_prompt {
  std::string_view message;
  std::string_view detail;
  std::string_view allow;
  std::string_view deny;
};

[[nodiscard]] capture_prompt capture_prompt_for(std::string_view language, capture_devices devices);

}  // namespace velk::shell
