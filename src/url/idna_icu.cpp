// UTS #46 ToASCII through ICU, as the web engines on Linux do it.
#include <unicode/uidna.h>

#include <array>

#include "url/idna.h"

namespace velk::url::detail {

namespace {

// Errors that the URL Standard's options switch off: CheckHyphens=false and VerifyDnsLength=false.
constexpr std::uint32_t IGNORED_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

class uts46 {
 public:
  uts46() {
    UErrorCode status = U_ZERO_ERROR;
    // No UIDNA_USE_STD3_RULES (UseSTD3ASCIIRules=false).
    idna_ = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) {
      idna_ = nullptr;
    }
  }
  ~uts46() {
    if (idna_ != nullptr) {
      uidna_close(idna_);
    }
  }
  uts46(const uts46&) = delete;
  uts46& operator=(const uts46&) = delete;

  [[nodiscard]] const UIDNA* get() const { return idna_; }

 private:
  UIDNA* idna_ = nullptr;
};

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  static const uts46 converter;
  if (converter.get() == nullptr || domain.size() > 0x7FFFFFF) {
    return std::nullopt;
  }
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(converter.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~IGNORED_ERRORS) != 0) {
      return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace velk::url::detail
