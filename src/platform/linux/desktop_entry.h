// The Linux form of the URL scheme registration, as pure text functions: the current user's desktop
// entry that starts this executable for "velkarithe://" addresses, and the line of mimeapps.list
// that makes it the default handler (freedesktop.org Desktop Entry and MIME Applications
// Associations).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform::xdg {

// File name of the entry, also its desktop file id. The installed package ships its menu entry
// under the same name, so the two never compete.
inline constexpr std::string_view DESKTOP_FILE = "com.velkarithe.app.desktop";
inline constexpr std::string_view SCHEME_MIME_TYPE = "x-scheme-handler/velkarithe";
inline constexpr std::string_view DEFAULTS_GROUP = "[Default Applications]";

// One Exec argument: quoted in double quotes when it holds a reserved character, with '"', '`', '$'
// and '\' escaped inside the quotes; '%' doubled so that it is never taken for a field code. The
// result is not yet escaped as a string value (see escape_value).
[[nodiscard]] std::string quote_exec_arg(std::string_view arg);

// The string-value escapes, which readers undo before the Exec quoting: '\' '\n' '\t' '\r'.
[[nodiscard]] std::string escape_value(std::string_view value);

// The whole entry for the executable at exe_path; nothing when the path cannot be written into one
// (not UTF-8, or a control character that a value cannot hold).
[[nodiscard]] std::optional<std::string> desktop_entry(std::string_view exe_path);

// Whether the user's entry stands in the application menu. A user's entry hides a system entry of
// the same file name, so when the installed package's menu entry exists the user's entry carries
// the same menu fields (shown) instead of taking the application out of the menu (hidden).
enum class menu_presence : unsigned char { hidden, shown };

// The installed menu entry's fields around Exec and TryExec, in its order. The package's entry
// (packaging/linux/com.velkarithe.app.desktop) holds the same lines; a test keeps them equal.
inline constexpr std::string_view MENU_FIELDS_BEFORE_EXEC =
    "GenericName=Online Game\n"
    "GenericName[es]=Juego en línea\n"
    "Comment=Play Velkarithe in its own window\n"
    "Comment[es]=Juega a Velkarithe en su propia ventana\n";
inline constexpr std::string_view MENU_FIELDS_AFTER_EXEC =
    "Icon=com.velkarithe.app\n"
    "Terminal=false\n"
    "Categories=Game;\n"
    "Keywords=game;online;\n"
    "Keywords[es]=juego;en línea;\n"
    "MimeType=x-scheme-handler/velkarithe;\n"
    "StartupNotify=true\n"
    "StartupWMClass=com.velkarithe.app\n"
    "PrefersNonDefaultGPU=true\n";

// The entry as desktop_entry(exe_path) writes it when hidden; when shown, the installed entry's
// lines with Exec and TryExec naming this executable (TryExec lets desktops pass over the entry
// once that file is gone, so a removed package or a deleted build leaves no dead menu entry).
[[nodiscard]] std::optional<std::string> desktop_entry(std::string_view exe_path,
                                                       menu_presence menu);

// mimeapps.list with this entry as the default handler of the scheme: the key's line in
// [Default Applications] is replaced (or added, with the group if it is missing), and every other
// line is kept as it was.
[[nodiscard]] std::string with_default_handler(std::string_view mimeapps);

}  // namespace velk::platform::xdg
