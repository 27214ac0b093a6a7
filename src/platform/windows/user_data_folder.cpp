// LocalAppData: the profile stays on this machine and is not roamed.
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shlobj.h>
// clang-format on

#include "platform/user_data_folder.h"

#include <string_view>

#include "platform/windows/win32_text.h"

namespace velk::platform {

native_path user_data_folder(std::string_view identifier) {
  PWSTR base = nullptr;
  native_path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)) &&
      base != nullptr) {
    folder = base;
    folder += L'\\';
    folder += to_wide(identifier);
  }
  CoTaskMemFree(base);
  return folder;
}

}  // namespace velk::platform
