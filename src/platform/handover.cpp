/*
 * Packs a launch into one byte message and unpacks it again, checking each length before using it.
 * encode_handover appends to a growing buffer and gives up once a text or the whole message passes
 * its limit. decode_handover reads the same fields in the same order through one reader, whose
 * position only moves forward. The two must change together, since nothing but the version number
 * tells a receiver that the layout differs.
 */
#include "platform/handover.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/utf16.h"

namespace velk::platform {
namespace {

constexpr std::array<std::uint8_t, 4> MAGIC = {'V', 'K', 'H', 'O'};

// Shifting makes the byte order independent of the machine: 258 is written as 02 01 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The total is checked after the text is appended, so on false the buffer may already hold it; the
// caller drops the buffer.
bool put_text(std::vector<std::uint8_t>& out, const std::u16string& units) {
  if (units.size() > HANDOVER_MAX_TEXT_UNITS) {
    return false;
  }
  put_u32(out, static_cast<std::uint32_t>(units.size()));
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out.size() <= HANDOVER_MAX_BYTES;
}

// Keeps at_ at or below the size, so the subtractions below cannot wrap; a read that fails leaves
// the position where it was.
class reader {
 public:
  explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> u32() {
    if (bytes_.size() - at_ < 4) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
      value = (value << 8) | bytes_[at_ + static_cast<std::size_t>(k)];
    }
    at_ += 4;
    return value;
  }

  // The units of one text, or nothing when the length runs past the end.
  std::optional<std::u16string> units(std::size_t count) {
    // Halving what is left, instead of doubling count, cannot overflow, and checking before the
    // allocation means a false length reserves nothing. With 5 bytes left, 2 units fit and 3 do
    // not.
    if ((bytes_.size() - at_) / 2 < count) {
      return std::nullopt;
    }
    std::u16string text(count, u'\0');
    for (std::size_t k = 0; k < count; ++k) {
      text[k] = static_cast<char16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
      at_ += 2;
    }
    return text;
  }

  [[nodiscard]] bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

result<std::vector<std::uint8_t>> encode_handover(const handover& launch) {
  if (launch.args.empty() || launch.args.size() > HANDOVER_MAX_ARGS) {
    return error{"argument count out of range"};
  }
  std::vector<std::uint8_t> out(MAGIC.begin(), MAGIC.end());
  put_u32(out, HANDOVER_VERSION);
  put_u32(out, static_cast<std::uint32_t>(launch.args.size()));
  for (const std::string& arg : launch.args) {
    if (!put_text(out, to_escaped_utf16(arg))) {
      return error{"launch too large to hand over"};
    }
  }
  if (!put_text(out, to_utf16(launch.cwd))) {
    return error{"launch too large to hand over"};
  }
  return out;
}

result<handover> decode_handover(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > HANDOVER_MAX_BYTES) {
    return error{"too large"};
  }
  if (bytes.size() < MAGIC.size() || !std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin())) {
    return error{"not a handover"};
  }
  reader in(bytes.subspan(MAGIC.size()));
  const auto version = in.u32();
  if (!version || *version != HANDOVER_VERSION) {
    return error{"unknown version"};
  }
  const auto count = in.u32();
  if (!count || *count == 0 || *count > HANDOVER_MAX_ARGS) {
    return error{"argument count out of range"};
  }
  handover launch;
  // The count was bounded above, so this reserves at most HANDOVER_MAX_ARGS entries.
  launch.args.reserve(*count);
  // The extra round reads the directory: with a count of 2, rounds 0 and 1 are arguments and round
  // 2 is the directory.
  for (std::uint32_t k = 0; k <= *count; ++k) {
    const auto length = in.u32();
    if (!length || *length > HANDOVER_MAX_TEXT_UNITS) {
      return error{"text length out of range"};
    }
    auto units = in.units(*length);
    if (!units) {
      return error{"truncated"};
    }
    // A real command line or directory never holds NUL, and Win32 would cut the text there. Lone
    // surrogates in an argument say that it was not valid text; the directory is always repaired.
    const bool is_arg = k < *count;
    if ((!is_arg && !is_well_formed(*units)) || units->find(u'\0') != std::u16string::npos) {
      return error{"malformed text"};
    }
    if (is_arg) {
      launch.args.push_back(from_escaped_utf16(*units));
    } else {
      launch.cwd = to_utf8(*units);
    }
  }
  if (!in.at_end()) {
    return error{"trailing bytes"};
  }
  return launch;
}

}  // namespace velk::platform
