/*
 * Three independent lookups that keep no state between calls: the answer to a permission request,
 * the menu items that stay, and the wording of the capture question. A permission kind without a
 * case of its own is denied, so a new one stays refused until it is listed.
 */
#include "shell/permissions.h"

#include "shell/languages.h"

namespace velk::shell {

namespace {

// Indexed by capture_devices.
constexpr std::string_view ENGLISH_MESSAGES[] = {
    "Velkarithe wants to use your camera.",
    "Velkarithe wants to use your microphone.",
    "Velkarithe wants to use your camera and microphone.",
};
constexpr std::string_view SPANISH_MESSAGES[] = {
    "Velkarithe quiere usar tu cámara.",
    "Velkarithe quiere usar tu micrófono.",
    "Velkarithe quiere usar tu cámara y tu micrófono.",
};

}  // namespace

permission_decision decide_permission(const permission_request& request, const url::origin& game) {
  // The opaque test denies everything while no game origin is set, whatever the requester is.
  if (game.opaque || !url::same_origin(request.requester, game)) {
    return permission_decision::deny;
  }
  switch (request.kind) {
    case permission_kind::pointer_lock:
    case permission_kind::notifications:
    case permission_kind::autoplay:
      return permission_decision::allow;
    case permission_kind::camera:
    case permission_kind::microphone:
      return permission_decision::ask;
    default:
      return permission_decision::deny;
  }
}

std::vector<std::size_t> kept_menu_items(std::span<const menu_item> items) {
  std::vector<std::size_t> kept;
  bool separator_due = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    switch (items[i]) {
      case menu_item::separator:
        // Only noted here and written once a later item is kept, so leading, trailing and doubled
        // separators vanish: copy, separator, other, separator, paste gives 0, 3, 4.
        separator_due = !kept.empty();
        break;
      case menu_item::other:
        break;
      default:
        if (separator_due) {
          // The separator closest before this item stands for the group break.
          std::size_t at = i;
          // Stops before the start of the list, since separator_due means that a separator
          // precedes this item.
          while (items[at - 1] != menu_item::separator) {
            --at;
          }
          kept.push_back(at - 1);
          separator_due = false;
        }
        kept.push_back(i);
        break;
    }
  }
  return kept;
}

capture_prompt capture_prompt_for(std::string_view language, capture_devices devices) {
  const auto index = static_cast<std::size_t>(devices);
  if (speaks_spanish(language)) {
    return {SPANISH_MESSAGES[index], "Tu respuesta vale hasta que cierres Velkarithe.", "Permitir",
            "Bloquear"};
  }
  return {ENGLISH_MESSAGES[index], "Your answer holds until you close Velkarithe.", "Allow",
          "Block"};
}

}  // namespace velk::shell
