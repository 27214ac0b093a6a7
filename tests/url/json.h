// A small JSON reader for the conformance data files: objects, arrays, strings, numbers, true,
// false and null. Strings come out as UTF-8; an unpaired surrogate escape becomes U+FFFD, as it
// does when a browser turns the test's JavaScript string into the USVString its URL parser sees.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::test {

// One value of any kind. The type says which of the other fields holds it; the rest keep their
// defaults, so a fresh object is a valid null.
struct json {
  enum class kind : std::uint8_t { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<json> items;
  // std::less<> lets find look up a string_view without building a std::string.
  std::map<std::string, json, std::less<>> members;

  // Gives nullptr for a missing key, and for a value that is no object, since its members are
  // empty. A key whose value is JSON null gives a pointer to a null value instead. The pointer
  // leads into this object and lives no longer than it.
  [[nodiscard]] const json* find(std::string_view key) const {
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
  [[nodiscard]] bool is_string() const { return type == kind::string; }
  [[nodiscard]] bool is_object() const { return type == kind::object; }
};

// A recursive-descent reader: the parse methods share the cursor pos_, and each that succeeds
// leaves it just behind what it read. The text is not copied and must outlive the reader. The
// cursor is never reset, so one reader serves one read().
class json_reader {
 public:
  explicit json_reader(std::string_view text) : text_(text) {}

  // The whole text as one value, or nothing when it is not well-formed JSON.
  std::optional<json> read() {
    json value;
    if (!parse_value(value)) {
      return std::nullopt;
    }
    skip_space();
    // Anything but white space after the value makes the text invalid, as in "1 2".
    if (pos_ != text_.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    // substr cuts the length at the end of the text, so a shortened word such as "tru" compares
    // unequal and nothing is read past the end.
    if (text_.substr(pos_, word.size()) != word) {
      return false;
    }
    pos_ += word.size();
    return true;
  }

  // The first character behind the white space decides the kind. The target must be a fresh json,
  // because "false" and "null" rely on its defaults. After a failure it may be half filled, and
  // the callers drop it.
  bool parse_value(json& out) {
    skip_space();
    if (pos_ >= text_.size()) {
      return false;
    }
    switch (text_[pos_]) {
      case '{':
        return parse_object(out);
      case '[':
        return parse_array(out);
      case '"':
        out.type = json::kind::string;
        return parse_string(out.text);
      case 't':
        out.type = json::kind::boolean;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.type = json::kind::boolean;
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return parse_number(out);
    }
  }

  bool parse_number(json& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    // An empty run means that the character starts no kind of value; parse_value sends every
    // unknown character here.
    if (pos_ == start) {
      return false;
    }
    out.type = json::kind::number;
    out.number = std::stod(std::string(text_.substr(start, pos_ - start)));
    return true;
  }

  bool parse_array(json& out) {
    out.type = json::kind::array;
    ++pos_;
    skip_space();
    // The empty array is handled ahead of the loop, which demands a value after each comma. So
    // "[1,]" fails: parse_value meets the bracket and finds no value.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      json item;
      if (!parse_value(item)) {
        return false;
      }
      out.items.push_back(std::move(item));
      skip_space();
      if (pos_ >= text_.size()) {
        return false;
      }
      // The character is consumed by this test, so the check for a comma below looks one place
      // back.
      if (text_[pos_++] == ']') {
        return true;
      }
      if (text_[pos_ - 1] != ',') {
        return false;
      }
    }
  }

  bool parse_object(json& out) {
    out.type = json::kind::object;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      std::string key;
      // The quote is checked first because parse_string skips its first character without looking
      // at it.
      if (pos_ >= text_.size() || text_[pos_] != '"' || !parse_string(key)) {
        return false;
      }
      skip_space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') {
        return false;
      }
      json value;
      if (!parse_value(value)) {
        return false;
      }
      // When a key comes twice, the later value replaces the earlier one.
      out.members[key] = std::move(value);
      skip_space();
      if (pos_ >= text_.size()) {
        return false;
      }
      if (text_[pos_++] == '}') {
        return true;
      }
      if (text_[pos_ - 1] != ',') {
        return false;
      }
    }
  }

  // Writes one to four bytes by the size of the code point: U+00FC becomes C3 BC, from 0xC0 | 3
  // and 0x80 | 0x3C. Surrogates must not arrive here; parse_string replaces them beforehand.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Reads exactly four hex digits. After a failure the cursor may stand in the middle of them, so
  // a caller that goes on must put it back itself.
  bool read_hex4(std::uint32_t& value) {
    if (pos_ + 4 > text_.size()) {
      return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4U;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        value |= static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Starts on the opening quote and ends behind the closing one; a text that stops before it
  // fails. Bytes other than escapes are copied as they are, so UTF-8 in the file passes through
  // unchanged.
  bool parse_string(std::string& out) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        return true;
      }
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) {
        return false;
      }
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!read_hex4(cp)) {
            return false;
          }
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low = 0;
            if (read_hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              // The highest pair gives 0x10FFFF.
              cp = 0x10000 + ((cp - 0xD800) << 10U) + (low - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          // A joined pair is at least 0x10000, so what is still in this range is a lone half.
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace velk::test
