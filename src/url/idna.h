// The platform's UTS #46 ToASCII, with the options the URL Standard's "domain to ASCII" fixes:
// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional_Processing=false, VerifyDnsLength=false. ICU on Linux (idna_icu.cpp), the system's
// IDN conversion on Windows (idna_win32.cpp); CMake picks the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::url::detail {

// domain is valid UTF-8. Returns the ASCII result, or nothing when UTS #46 reports an error that
// these options do not ignore.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace velk::url::detail
