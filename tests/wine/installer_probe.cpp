// Test-only helper that looks at an install from outside:
//   reg KEY...            every value under each key (HKCU\... or HKLM\...), read with
//                         RegQueryValueExW, one line each: key <TAB> name <TAB> type <TAB> size
//                         <TAB> data as hex; a key that does not exist prints "key <TAB> missing"
//   shortcut FILE.lnk     the shortcut's target, arguments, working folder and icon, one per line,
//                         or "missing"
//   press TITLE BUTTON    waits for a visible top-level window TITLE (trailing blanks aside) with
//   an
//                         enabled button BUTTON (compared without its & accelerator), prints each
//                         text control of the window ("text <TAB> ..." with newlines as \n), then
//                         clicks the button
//   trust-root FILE.der   adds the certificate to the current user's trusted root store, as a
//                         player's own root would be; prints "trusted" on success
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>
#include <shobjidl.h>
#include <wincrypt.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"

namespace {

using velk::platform::from_wide;

// Keeps a text with line breaks on one output line. Carriage returns are dropped, so "a\r\nb"
// prints as a\nb with a single escape.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string text_of(HWND hwnd) {
  // The reported length leaves out the terminator, hence the extra character. The text can change
  // between the two calls, so the string is then cut to the length that was really copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
  return from_wide(text);
}

// "&Next >" becomes "Next >". This is applied to the window's button only, so the BUTTON argument
// has to be given without ampersands.
std::string without_accelerator(std::string text) {
  std::erase(text, '&');
  return text;
}

// Splits at the first backslash: HKLM\Software\X gives the root HKLM and the path Software\X.
// Without a backslash the path is empty and the root key itself is listed.
void print_key(const std::wstring& spec) {
  const std::string name = from_wide(spec);
  const auto slash = spec.find(L'\\');
  const std::wstring root = spec.substr(0, slash);
  const std::wstring path = slash == std::wstring::npos ? L"" : spec.substr(slash + 1);
  // Any root other than the exact text HKLM is read from the current user's hive.
  HKEY parent = root == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    std::printf("%s\tmissing\n", name.c_str());
    return;
  }
  // There is no count to loop to; the first index that cannot be enumerated ends the listing.
  for (DWORD index = 0;; ++index) {
    std::wstring value(16384, L'\0');
    // The call takes the buffer's size here and replaces it with the name's length, so it has to
    // be set again for each value.
    DWORD length = static_cast<DWORD>(value.size());
    if (RegEnumValueW(key, index, value.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    value.resize(length);
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
    // The first query passes no buffer and only asks for the size. If it fails, the size stays 0
    // and the second query decides whether the value is reported as unreadable.
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      data.resize(size);
    }
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      std::printf("%s\t%s\tunreadable\n", name.c_str(), from_wide(value).c_str());
      // One unreadable value does not end the listing.
      continue;
    }
    // The bytes are shown as stored, without regard to the type: a DWORD of 1 prints as 01000000,
    // and the string "A" with its terminator as 41000000.
    std::string hex;
    for (DWORD k = 0; k < size; ++k) {
      char pair[3];
      std::snprintf(pair, sizeof(pair), "%02x", data[k]);
      hex += pair;
    }
    std::printf("%s\t%s\t%lu\t%lu\t%s\n", name.c_str(), from_wide(value).c_str(),
                static_cast<unsigned long>(type), static_cast<unsigned long>(size), hex.c_str());
  }
  RegCloseKey(key);
}

int print_shortcut(const std::wstring& file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    return 1;
  }
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  int status = 1;
  // The steps depend on each other and stop at the first failure: the object is created, asked for
  // its file interface, then loaded from the file. A failure in any of them prints "missing" and
  // returns 1.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
    std::wstring text(32768, L'\0');
    const auto size = static_cast<int>(text.size());
    // The buffer keeps its full size throughout, so the text is taken only up to the first NUL.
    auto shown = [&text]() { return from_wide(std::wstring(text.c_str())); };
    // The raw path is the one stored in the shortcut, with environment variables left unexpanded.
    if (SUCCEEDED(link->GetPath(text.data(), size, nullptr, SLGP_RAWPATH))) {
      std::printf("target\t%s\n", shown().c_str());
    }
    // Cleared before each further getter, so that nothing of the previous field can show up in the
    // next.
    text.assign(text.size(), L'\0');
    if (SUCCEEDED(link->GetArguments(text.data(), size))) {
      std::printf("arguments\t%s\n", shown().c_str());
    }
    text.assign(text.size(), L'\0');
    if (SUCCEEDED(link->GetWorkingDirectory(text.data(), size))) {
      std::printf("workdir\t%s\n", shown().c_str());
    }
    text.assign(text.size(), L'\0');
    int index = -1;
    if (SUCCEEDED(link->GetIconLocation(text.data(), size, &index))) {
      std::printf("icon\t%s\t%d\n", shown().c_str(), index);
    }
    // A getter that fails only leaves out its line; once the file has loaded, the result is
    // success.
    status = 0;
  } else {
    std::puts("missing");
  }
  // Both pointers stay null until they are obtained, and they must be released before COM is shut
  // down.
  if (persist != nullptr) {
    persist->Release();
  }
  if (link != nullptr) {
    link->Release();
  }
  CoUninitialize();
  return status;
}

// Carries the request into the window callbacks, which get its address as their LPARAM, and the
// result back out. The window is set on any title match, but it belongs to the button only once
// found is set.
struct search {
  std::string title;
  std::string button;
  HWND window = nullptr;
  HWND found = nullptr;
};

int press(const std::string& title, const std::string& button) {
  search state{title, button};
  // At most 900 rounds with a 100 ms pause after each miss, so about 90 seconds plus the time the
  // searches take.
  for (int k = 0; k < 900 && state.found == nullptr; ++k) {
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<search*>(data);
          std::string shown = text_of(hwnd);
          // The installer's pages add a blank subtitle to the window's title.
          while (!shown.empty() && shown.back() == ' ') {
            shown.pop_back();
          }
          if (IsWindowVisible(hwnd) == FALSE || shown != s->title) {
            return TRUE;
          }
          // Set before the button is known. If this window lacks it, the search goes on and a
          // later window with the same title replaces it.
          s->window = hwnd;
          EnumChildWindows(
              hwnd,
              [](HWND child, LPARAM inner) -> BOOL {
                auto* t = reinterpret_cast<search*>(inner);
                wchar_t name[64] = {};
                GetClassNameW(child, name, 64);
                // The button must be visible and enabled as well, so a page that still has it
                // greyed out is retried in the next round.
                if (std::wstring(name) == L"Button" && IsWindowVisible(child) != FALSE &&
                    IsWindowEnabled(child) != FALSE &&
                    without_accelerator(text_of(child)) == t->button) {
                  t->found = child;
                  return FALSE;
                }
                return TRUE;
              },
              data);
          // Returning FALSE ends the enumeration, which keeps the window that holds the found
          // button.
          return s->found == nullptr ? TRUE : FALSE;
        },
        reinterpret_cast<LPARAM>(&state));
    if (state.found == nullptr) {
      Sleep(100);
    }
  }
  if (state.found == nullptr) {
    // What there is instead, for the test's output.
    std::puts("no-window");
    EnumWindows(
        [](HWND hwnd, LPARAM) -> BOOL {
          if (IsWindowVisible(hwnd) != FALSE) {
            std::printf("window\t%s\n", escaped(text_of(hwnd)).c_str());
            EnumChildWindows(
                hwnd,
                [](HWND child, LPARAM) -> BOOL {
                  // The two numbers tell whether the control is visible and enabled, which shows
                  // why a button with the right text did not match.
                  std::printf("child\t%s\t%d\t%d\n", escaped(text_of(child)).c_str(),
                              IsWindowVisible(child), IsWindowEnabled(child));
                  return TRUE;
                },
                0);
          }
          return TRUE;
        },
        0);
    return 1;
  }
  Sleep(300);  // let it finish laying out its controls
  // The texts are printed before the click, since the click may change or close the page.
  EnumChildWindows(
      state.window,
      [](HWND child, LPARAM) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        const std::string text = text_of(child);
        if (std::wstring(name) == L"Static" && !text.empty()) {
          std::printf("text\t%s\n", escaped(text).c_str());
        }
        return TRUE;
      },
      0);
  // Posted and not sent, so the helper does not wait for the click to be handled, which could take
  // as long as a dialog it opens. "pressed" therefore means that the click was queued.
  PostMessageW(state.found, BM_CLICK, 0, 0);
  std::printf("pressed\t%s\n", button.c_str());
  return 0;
}

int trust_root(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  // The file is read in one go, so the certificate has to fit in these 65536 bytes.
  std::vector<BYTE> der(65536);
  DWORD size = 0;
  const BOOL read = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &size, nullptr);
  // Closed before the result of the read is looked at, so the handle is released on failure too.
  CloseHandle(file);
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (read == FALSE || store == nullptr) {
    return 1;
  }
  // Replacing an existing entry lets the command be repeated with the same certificate.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  if (added == FALSE) {
    std::printf("error\t%lu\n", GetLastError());
    return 1;
  }
  std::printf("trusted\n");
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  // The arguments are taken from the wide command line, so paths and titles outside the ANSI code
  // page arrive intact.
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 2) {
    return 2;
  }
  const std::string command = from_wide(argv[1]);
  // This stays 2 when the command is unknown or has the wrong number of arguments; 1 means that a
  // known command failed.
  int status = 2;
  if (command == "reg") {
    for (int k = 2; k < count; ++k) {
      print_key(argv[k]);
    }
    // The listing always counts as success, so a missing key shows only in the output.
    status = 0;
  } else if (command == "shortcut" && count == 3) {
    status = print_shortcut(argv[2]);
  } else if (command == "press" && count == 4) {
    status = press(from_wide(argv[2]), from_wide(argv[3]));
  } else if (command == "trust-root" && count == 3) {
    status = trust_root(argv[2]);
  }
  // The argument strings belong to this one block, so it is freed only after the command has
  // finished with them.
  LocalFree(argv);
  std::fflush(stdout);
  return status;
}
