// Test-only stand-in for what the installer runs to get the WebView2 Runtime, so that no test
// touches the network. Its role comes from its own file name:
//   curl.exe  (put in the prefix's system32) records its arguments, then with VELK_STANDIN_CURL=ok
//             copies itself to the --output file as the "downloaded" bootstrapper and exits 0, or
//             with anything else fails as curl does when the host cannot be reached (exit 6)
//   any other name: the bootstrapper. Records its arguments, then with VELK_STANDIN_BOOTSTRAPPER=ok
//             registers a runtime for the user (the documented pv value) and exits 0, or exits 1
// VELK_STANDIN_LOG names the log: one line per run, the role and each argument, tab-separated.
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows/win32_text.h"

namespace {

using velk::platform::from_wide;

std::wstring environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(length < value.size() ? length : 0);
  return value;
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

void record(const std::string& role, int argc, wchar_t** argv) {
  std::string line = role;
  for (int k = 1; k < argc; ++k) {
    line += "\t" + from_wide(argv[k]);
  }
  line += "\n";
  const std::wstring log = environment(L"VELK_STANDIN_LOG");
  if (log.empty()) {
    return;
  }
  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

int curl(int argc, wchar_t** argv) {
  record("curl", argc, argv);
  if (environment(L"VELK_STANDIN_CURL") != L"ok") {
    std::fputs("curl: (6) Could not resolve host: go.microsoft.com\n", stderr);
    return 6;
  }
  for (int k = 1; k + 1 < argc; ++k) {
    if (wcscmp(argv[k], L"--output") == 0) {
      return CopyFileW(own_path().c_str(), argv[k + 1], FALSE) != FALSE ? 0 : 23;
    }
  }
  return 2;
}

int bootstrapper(int argc, wchar_t** argv) {
  record("bootstrapper", argc, argv);
  if (environment(L"VELK_STANDIN_BOOTSTRAPPER") != L"ok") {
    return 1;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\EdgeUpdate\\Clients\\"
                      L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return 1;
  }
  const std::wstring version = L"120.0.2210.91";
  RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                 static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return 2;
  }
  std::wstring name = own_path();
  name = name.substr(name.find_last_of(L"\\/") + 1);
  CharLowerW(name.data());
  const int status = name == L"curl.exe" ? curl(argc, argv) : bootstrapper(argc, argv);
  LocalFree(argv);
  return status;
}
