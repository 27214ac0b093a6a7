// UTS #46 ToASCII through the system's ICU, as the web engine on Linux does it. ICU's header gives
// the types and constants, which are the same in every version; the functions come from the ICU
// loaded in the process (icu_runtime.h), so nothing here is linked to one release's ICU.
#include <unicode/uidna.h>

#include <string>

#include "url/icu_runtime.h"
#include "url/idna.h"
#include "url/url.h"

namespace velk::url::detail {

namespace {

// Errors that the URL Standard's options switch off: CheckHyphens=false and VerifyDnsLength=false.
constexpr std::uint32_t IGNORED_ERRORS =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using open_fn = decltype(&uidna_openUTS46);
using close_fn = decltype(&uidna_close);
using to_ascii_fn = decltype(&uidna_nameToASCII_UTF8);

// The converter, opened once on the system's ICU (icu_runtime.h), or why it cannot be.
class uts46 {
 public:
  uts46() : bound_(icu::look_up(icu::loaded_objects())) {
    if (!bound_) {
      return;
    }
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): symbols looked up by name
    open_ = reinterpret_cast<open_fn>(bound_->open_uts46);
    close_ = reinterpret_cast<close_fn>(bound_->close);
    to_ascii_ = reinterpret_cast<to_ascii_fn>(bound_->name_to_ascii_utf8);
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    UErrorCode status = U_ZERO_ERROR;
    // No UIDNA_USE_STD3_RULES (UseSTD3ASCIIRules=false).
    idna_ =
        open_(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) {
      idna_ = nullptr;
      bound_ = error{"ICU " + bound_->version + " cannot open its UTS #46 converter: error " +
                     std::to_string(static_cast<int>(status))};
    }
  }
  ~uts46() {
    if (idna_ != nullptr) {
      close_(idna_);
    }
  }
  uts46(const uts46&) = delete;
  uts46& operator=(const uts46&) = delete;

  [[nodiscard]] result<void> ready() const {
    if (!bound_) {
      return bound_.failure();
    }
    return {};
  }

  [[nodiscard]] std::optional<std::string> to_ascii(std::string_view domain) const;

 private:
  result<icu::functions> bound_;
  open_fn open_ = nullptr;
  close_fn close_ = nullptr;
  to_ascii_fn to_ascii_ = nullptr;
  UIDNA* idna_ = nullptr;
};

const uts46& converter() {
  static const uts46 instance;
  return instance;
}

std::optional<std::string> uts46::to_ascii(std::string_view domain) const {
  if (idna_ == nullptr || domain.size() > 0x7FFFFFF) {
    return std::nullopt;
  }
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = to_ascii_(idna_, domain.data(), static_cast<int32_t>(domain.size()),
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

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  return converter().to_ascii(domain);
}

}  // namespace velk::url::detail

namespace velk::url {

result<void> idna_ready() {
  return detail::converter().ready();
}

}  // namespace velk::url
