/*
 * Builds a per-user name by appending the string form of the process token's user SID to the
 * identifier.
 */
#include "platform/windows/instance_name.h"

// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <sddl.h>
// clang-format on

#include <vector>

#include "platform/windows/win32_text.h"

namespace velk::platform {

std::optional<std::wstring> instance_name(std::string_view identifier) {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
    return std::nullopt;
  }
  DWORD size = 0;
  // This call is expected to fail and only reports the size needed; a size still 0 counts as
  // failure below.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  LPWSTR sid = nullptr;
  // The SID lies inside buffer, which must therefore outlive the conversion; the string made from
  // it is freed with LocalFree.
  const bool found =
      size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != FALSE &&
      ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &sid) !=
          FALSE;
  CloseHandle(token);
  if (!found) {
    return std::nullopt;
  }
  std::wstring name = to_wide(identifier);
  name += L'.';
  name += sid;
  LocalFree(sid);
  return name;
}

}  // namespace velk::platform
