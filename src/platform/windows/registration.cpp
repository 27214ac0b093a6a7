/*
 * Registers the URL scheme under the current user's Software\Classes key, so no administrator
 * rights are needed. The running executable's path is converted to text, quoted, and written into
 * both the icon and the open command. Failed value writes are ignored, and a subkey that cannot be
 * created is skipped while the rest goes on.
 */
#include "platform/registration.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/windows/module_path.h"
#include "platform/windows/win32_text.h"
#include "velk/manifest_config.h"

namespace velk::platform {
namespace {

// REG_SZ as NUL-terminated UTF-16LE; the size counts the terminator.
void set_text(HKEY key, const wchar_t* name, const std::wstring& text) {
  // A text of three units takes (3 + 1) * 2 = 8 bytes.
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

// Opens the key if it already exists, so a later launch overwrites the values in place. The caller
// must close the returned key.
std::optional<HKEY> create_key(HKEY parent, const std::wstring& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return key;
}

}  // namespace

void register_url_scheme() {
  const std::optional<std::wstring> raw_path = module_path();
  if (!raw_path) {
    return;
  }
  // The path as text: a part that is not valid UTF-16 becomes U+FFFD.
  const std::wstring path = to_wide(from_wide(*raw_path));
  // The quotes keep a path with spaces in one piece when the command line is split.
  const std::wstring quoted = L"\"" + path + L"\"";

  const std::optional<HKEY> scheme =
      create_key(HKEY_CURRENT_USER, L"Software\\Classes\\" + to_wide(URL_SCHEME));
  if (!scheme) {
    return;
  }
  set_text(*scheme, L"", L"URL:" + to_wide(config::PRODUCT_NAME));
  // Windows recognises the class as a URL scheme by the presence of this value.
  set_text(*scheme, L"URL Protocol", L"");
  if (const auto icon = create_key(*scheme, L"DefaultIcon")) {
    set_text(*icon, L"", quoted + L",0");
    RegCloseKey(*icon);
  }
  if (const auto command = create_key(*scheme, L"shell\\open\\command")) {
    // The shell puts the address being opened in place of %1.
    set_text(*command, L"", quoted + L" \"%1\"");
    RegCloseKey(*command);
  }
  RegCloseKey(*scheme);
}

}  // namespace velk::platform
