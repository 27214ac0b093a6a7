#include "platform/linux/desktop_entry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"

namespace velk::platform::xdg {
namespace {

constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";

// A line's key, if the line is "key=value" (whitespace around '=' allowed, as readers accept it).
std::string_view key_of(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    return {};
  }
  std::string_view key = line.substr(0, eq);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
    key.remove_suffix(1);
  }
  return key;
}

std::string_view trim_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

std::string quote_exec_arg(std::string_view arg) {
  const bool quote = arg.empty() || arg.find_first_of(RESERVED) != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (quote) {
    out += '"';
  }
  for (const char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
    }
    if (c == '%') {
      out += '%';
    }
    out += c;
  }
  if (quote) {
    out += '"';
  }
  return out;
}

std::string escape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> desktop_entry(std::string_view exe_path) {
  if (exe_path.empty() || !velk::text::is_utf8(exe_path)) {
    return std::nullopt;
  }
  for (const char c : exe_path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7F) {
      return std::nullopt;
    }
  }
  // "--" ends the options: whatever the address holds, it reaches the program as one plain
  // argument.
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Velkarithe\n";
  text += "Exec=" + escape_value(quote_exec_arg(exe_path)) + " -- %u\n";
  text += "MimeType=" + std::string(SCHEME_MIME_TYPE) + ";\n";
  text += "NoDisplay=true\n";
  text += "Terminal=false\n";
  // Launchers then hand the program a startup id, which a later launch passes on so that the
  // running window may come to the front.
  text += "StartupNotify=true\n";
  // On a laptop with two GPUs, the game on the strong one, whichever entry started it.
  text += "PrefersNonDefaultGPU=true\n";
  return text;
}

std::optional<std::string> desktop_entry(std::string_view exe_path, menu_presence menu) {
  auto hidden = desktop_entry(exe_path);
  if (!hidden || menu == menu_presence::hidden) {
    return hidden;
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=Velkarithe\n";
  text += MENU_FIELDS_BEFORE_EXEC;
  text += "Exec=" + escape_value(quote_exec_arg(exe_path)) + " -- %u\n";
  text += "TryExec=" + escape_value(exe_path) + "\n";
  text += MENU_FIELDS_AFTER_EXEC;
  return text;
}

std::string with_default_handler(std::string_view mimeapps) {
  const std::string line = std::string(SCHEME_MIME_TYPE) + "=" + std::string(DESKTOP_FILE) + ";";

  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < mimeapps.size();) {
    std::size_t end = mimeapps.find('\n', at);
    end = end == std::string_view::npos ? mimeapps.size() : end + 1;
    lines.push_back(mimeapps.substr(at, end - at));
    at = end;
  }

  std::string out;
  out.reserve(mimeapps.size() + line.size() + DEFAULTS_GROUP.size() + 3);
  bool in_defaults = false;
  bool written = false;
  for (const std::string_view raw : lines) {
    std::string_view text = raw;
    if (text.ends_with('\n')) {
      text.remove_suffix(1);
    }
    text = trim_line_end(text);
    if (text.starts_with('[')) {
      in_defaults = text == DEFAULTS_GROUP;
      out += raw;
      if (!raw.ends_with('\n')) {
        out += '\n';
      }
      if (in_defaults && !written) {
        out += line + "\n";
        written = true;
      }
      continue;
    }
    // Our key inside the defaults is replaced by the line above; any other line stays as it was.
    if (in_defaults && key_of(text) == SCHEME_MIME_TYPE) {
      continue;
    }
    out += raw;
  }
  if (!written) {
    if (!out.empty() && !out.ends_with('\n')) {
      out += '\n';
    }
    if (!out.empty()) {
      out += '\n';
    }
    out += std::string(DEFAULTS_GROUP) + "\n" + line + "\n";
  }
  return out;
}

}  // namespace velk::platform::xdg
