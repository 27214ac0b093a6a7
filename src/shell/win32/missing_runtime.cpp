// The dialogs for a system without the WebView2 Runtime, and for a program without the loader that
// reaches it. TaskDialogIndirect lives in version 6 of
// the common controls, which the executable's manifest selects; it is looked up at run time so that
// the program still loads where it is missing.
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include "shell/win32/optional_functions.h"
#include "shell/win32/state.h"

namespace velk::shell::win32 {
namespace {

constexpr wchar_t TITLE[] = L"Error";
constexpr wchar_t TEXT[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

constexpr wchar_t INCOMPLETE_TEXT[] =
    L"Velkarithe cannot start because its installation is incomplete: the file "
    L"WebView2Loader.dll is missing from the program's folder.\n"
    L"\n"
    L"Reinstall Velkarithe, or unpack the whole zip file into one folder and start "
    L"velkarithe.exe from there.";

// A click on the link opens it in the default browser; the dialog stays open.
HRESULT CALLBACK on_dialog_event(HWND /*dialog*/, UINT notification, WPARAM /*wparam*/,
                                 LPARAM lparam, LONG_PTR /*data*/) {
  if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

void show_error_dialog(const wchar_t* text) {
  const auto task_dialog = TASK_DIALOG_INDIRECT.find();
  if (task_dialog == nullptr) {
    return;  // no version 6 common controls: the failure message on standard error is all there is
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = TITLE;
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text;
  config.pfCallback = on_dialog_event;
  task_dialog(&config, nullptr, nullptr, nullptr);
}

}  // namespace

void show_missing_runtime_dialog() {
  show_error_dialog(TEXT);
}

void show_missing_loader_dialog() {
  show_error_dialog(INCOMPLETE_TEXT);
}

bool ask_player(HWND owner, const std::wstring& title, const std::wstring& message,
                const std::wstring& detail, const std::wstring& yes, const std::wstring& no) {
  const auto task_dialog = TASK_DIALOG_INDIRECT.find();
  if (task_dialog == nullptr) {
    return false;  // nobody could be asked: no
  }
  constexpr int YES = 100;
  constexpr int NO = 101;
  const TASKDIALOG_BUTTON buttons[] = {{YES, yes.c_str()}, {NO, no.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.pszWindowTitle = title.c_str();
  config.pszMainInstruction = message.c_str();
  config.pszContent = detail.c_str();
  config.pButtons = buttons;
  config.cButtons = 2;
  config.nDefaultButton = NO;
  int pressed = NO;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) {
    return false;
  }
  return pressed == YES;
}

}  // namespace velk::shell::win32
