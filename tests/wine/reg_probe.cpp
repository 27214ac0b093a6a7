// Prints every value under the URL scheme's keys, read with RegQueryValueExW, one line each:
//   key <TAB> value name <TAB> type <TAB> size in bytes <TAB> data as hex
// A key that does not exist prints "key <TAB> missing". Test-only.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"

namespace {

void print_key(const std::wstring& path) {
  const std::string name = velk::platform::from_wide(path);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    std::printf("%s\tmissing\n", name.c_str());
    return;
  }
  for (DWORD index = 0;; ++index) {
    std::wstring value(16384, L'\0');
    DWORD length = static_cast<DWORD>(value.size());
    if (RegEnumValueW(key, index, value.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    value.resize(length);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      std::printf("%s\t%s\tunreadable\n", name.c_str(), velk::platform::from_wide(value).c_str());
      continue;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      std::printf("%s\t%s\tunreadable\n", name.c_str(), velk::platform::from_wide(value).c_str());
      continue;
    }
    std::string hex;
    for (DWORD k = 0; k < size; ++k) {
      char pair[3];
      std::snprintf(pair, sizeof(pair), "%02x", data[k]);
      hex += pair;
    }
    std::printf("%s\t%s\t%lu\t%lu\t%s\n", name.c_str(), velk::platform::from_wide(value).c_str(),
                static_cast<unsigned long>(type), static_cast<unsigned long>(size), hex.c_str());
  }
  RegCloseKey(key);
}

}  // namespace

int main() {
  print_key(L"Software\\Classes\\velkarithe");
  print_key(L"Software\\Classes\\velkarithe\\DefaultIcon");
  print_key(L"Software\\Classes\\velkarithe\\shell\\open\\command");
  return 0;
}
