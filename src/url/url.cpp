/*
 * Turns an address into a url record and writes that record back as text or as an origin. parse
 * first cleans the input, then runs one loop over its bytes in which a state variable picks the
 * rule for each byte. The states fill the record from left to right and borrow what is absent from
 * the base. Parsing stores pieces already normalised (scheme in lower case, dot segments resolved,
 * a default port dropped), so the accessors below only join strings and the comparison of origins
 * is plain equality.
 */
#include "url/url.h"

#include <algorithm>
#include <cstddef>

#include "base/text.h"
#include "url/chars.h"
#include "url/host.h"

namespace velk::url {

namespace {

using detail::append_encoded;
using detail::encode_set;
using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;
using text::ascii_lower;

// The basic URL parser's states (https://url.spec.whatwg.org/#concept-basic-url-parser). The
// parser takes no state override: the setters of the URL API are not needed here.
enum class state : std::uint8_t {
  scheme_start,                   // https://url.spec.whatwg.org/#scheme-start-state
  scheme,                         // https://url.spec.whatwg.org/#scheme-state
  no_scheme,                      // https://url.spec.whatwg.org/#no-scheme-state
  // Entered only when the input repeats the base's own special scheme, as "http:x" against an http
  // base; without two slashes it is read as relative.
  special_relative_or_authority,  // https://url.spec.whatwg.org/#special-relative-or-authority-state
  // Entered after "scheme:/" of a scheme that is not special, with that first slash already
  // consumed.
  path_or_authority,              // https://url.spec.whatwg.org/#path-or-authority-state
  relative,                       // https://url.spec.whatwg.org/#relative-state
  relative_slash,                 // https://url.spec.whatwg.org/#relative-slash-state
  special_authority_slashes,      // https://url.spec.whatwg.org/#special-authority-slashes-state
  special_authority_ignore_slashes,  // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
  authority,                         // https://url.spec.whatwg.org/#authority-state
  host,                              // https://url.spec.whatwg.org/#host-state
  port,                              // https://url.spec.whatwg.org/#port-state
  file,                              // https://url.spec.whatwg.org/#file-state
  file_slash,                        // https://url.spec.whatwg.org/#file-slash-state
  file_host,                         // https://url.spec.whatwg.org/#file-host-state
  path_start,                        // https://url.spec.whatwg.org/#path-start-state
  path,                              // https://url.spec.whatwg.org/#path-state
  opaque_path,                       // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
  query,                             // https://url.spec.whatwg.org/#query-state
  fragment,                          // https://url.spec.whatwg.org/#fragment-state
};

// Negative so that it differs from every byte value; a zero byte in the input is therefore data
// and not the end.
constexpr int END = -1;  // the Standard's EOF code point

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view s) {
  // Compares exactly, which relies on the parser having put the scheme in lower case. A special
  // scheme makes a backslash count as a slash and selects the special query encoding.
  return s == "http" || s == "https" || s == "file" || s == "ws" || s == "wss" || s == "ftp";
}

// Only a is folded, so lower must already be in lower case. The sizes are compared first because
// std::equal reads as many characters from lower as a has.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(),
                                                [](char x, char y) { return ascii_lower(x) == y; });
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot(std::string_view s) {
  // Either dot may be written as %2e in either case, so four spellings have to be tried.
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  // The letter must be the whole text or end at a delimiter: "C|/x" and "C:" pass, while "C:x" is
  // an ordinary segment.
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(url& u) {
  // A file path never loses its drive: "/C:/.." stays at C:. With two or more segments the last
  // one goes as usual.
  if (u.scheme == "file" && u.path.size() == 1 && is_normalized_windows_drive_letter(u.path[0])) {
    return;
  }
  if (!u.path.empty()) {
    u.path.pop_back();
  }
}

// These three are removed even from the middle of the input, unlike spaces, which clean_input
// trims only at the ends.
constexpr bool is_tab_or_newline(unsigned char b) {
  return b == 0x09 || b == 0x0A || b == 0x0D;
}

// Input as a browser hands it to the parser: invalid UTF-8 replaced as in a USVString, leading and
// trailing C0 controls and spaces removed, then every ASCII tab or newline removed. The result
// views the caller's bytes unless something had to change.
std::string_view clean_input(std::string_view in, std::string& storage) {
  while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) {
    in.remove_prefix(1);
  }
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) {
    in.remove_suffix(1);
  }
  // One pass finds out which repairs are needed, so ordinary ASCII input is neither copied nor
  // checked as UTF-8.
  bool strip = false;
  bool non_ascii = false;
  for (const char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    strip = strip || is_tab_or_newline(b);
    non_ascii = non_ascii || b >= 0x80;
  }
  if (non_ascii && !text::is_utf8(in)) {
    // From here on the view may point into storage, so the caller has to keep storage alive and
    // unchanged while it uses the result.
    storage = text::repair_utf8(in);
    in = storage;
  } else if (strip) {
    storage.assign(in);
    in = storage;
  }
  // Works on storage, which one of the branches above has filled whenever strip is set and the
  // bytes were not already copied by the repair. The view is taken again because erasing shortens
  // the string.
  if (strip) {
    storage.erase(
        std::remove_if(storage.begin(), storage.end(),
                       [](char ch) { return is_tab_or_newline(static_cast<unsigned char>(ch)); }),
        storage.end());
    in = storage;
  }
  return in;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  // Reached by "file" too, which is special but has no default port. An empty optional equals no
  // number, so the port state keeps any port given for the remaining schemes.
  return std::nullopt;
}

// The Standard's "pointer" is the index p into the cleaned input and c is the code unit there, or
// END past the last one. Every code point the states compare with is ASCII, so walking UTF-8 bytes
// is walking code points as far as the states can tell, and percent-encoding byte by byte is "UTF-8
// percent-encode". "Decrease pointer by 1" is --p before the loop's ++p, "start over" is p = -1.
// The states that only collect a run of input keep their buffer as the range [mark, p); enter()
// moves to a state whose buffer starts at the next code point.
result<url> parse(std::string_view input, const url* base) {
  std::string storage;
  const std::string_view in = clean_input(input, storage);
  // Signed, because p drops to -1 when the parser starts over or steps back from the first byte.
  const auto n = static_cast<std::ptrdiff_t>(in.size());

  url u;
  state st = state::scheme_start;
  std::string buffer;  // the path state's buffer (its segment, percent-encoded)
  std::ptrdiff_t p = 0;
  std::ptrdiff_t mark = 0;
  bool special = false;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  // Call it after any --p, not before: to read c again in the next state, p steps back first, so
  // that mark lands on c and the new buffer includes it.
  const auto enter = [&](state next) {
    st = next;
    mark = p + 1;
  };
  // Needs 0 <= from <= to <= n. Both ends may equal n, which gives an empty view at the end of the
  // input.
  const auto range = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  const auto remaining_starts_with = [&](char ch) {
    return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == ch;
  };

  for (;;) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : END;
    switch (st) {
      case state::scheme_start:
        if (is_ascii_alpha(c)) {
          u.scheme.push_back(ascii_lower(static_cast<char>(c)));
          st = state::scheme;
        } else {
          // Stepping back lets no_scheme see this same character, which may be the end of an empty
          // input.
          --p;
          st = state::no_scheme;
        }
        break;

      case state::scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          u.scheme.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          // Decided once the whole scheme is known. URLs without a scheme of their own get the
          // flag later, in the relative or file state.
          special = is_special_scheme(u.scheme);
          if (u.scheme == "file") {
            enter(state::file);
          } else if (special && base != nullptr && base->scheme == u.scheme) {
            enter(state::special_relative_or_authority);
          } else if (special) {
            enter(state::special_authority_slashes);
          } else if (remaining_starts_with('/')) {
            ++p;
            enter(state::path_or_authority);
          } else {
            u.opaque_path.emplace();
            enter(state::opaque_path);
          }
        } else {
          // What looked like a scheme was not one. For "a/b" the collected "a" is dropped and p
          // goes to -1, so the loop's increment rereads the input from index 0.
          u.scheme.clear();
          p = -1;
          st = state::no_scheme;
        }
        break;

      case state::no_scheme:
        // A base with an opaque path has no segments to resolve against, so it accepts only a
        // fragment. This check also guarantees a non-null base in the relative states.
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          return error{"missing scheme"};
        }
        if (base->has_opaque_path()) {
          u.scheme = base->scheme;
          u.opaque_path = base->opaque_path;
          u.query = base->query;
          u.fragment.emplace();
          enter(state::fragment);
        } else {
          --p;
          enter(base->scheme != "file" ? state::relative : state::file);
        }
        break;

      case state::special_relative_or_authority:
        if (c == '/' && remaining_starts_with('/')) {
          ++p;
          enter(state::special_authority_ignore_slashes);
        } else {
          --p;
          enter(state::relative);
        }
        break;

      case state::path_or_authority:
        if (c == '/') {
          enter(state::authority);
        } else {
          --p;
          enter(state::path);
        }
        break;

      case state::relative:
        u.scheme = base->scheme;
        special = is_special_scheme(u.scheme);
        if (c == '/' || (special && c == '\\')) {
          enter(state::relative_slash);
        } else {
          // Everything but the fragment is inherited first and then overridden, so an empty
          // reference yields the base without its fragment.
          u.username = base->username;
          u.password = base->password;
          u.host = base->host;
          u.port = base->port;
          u.path = base->path;
          u.query = base->query;
          if (c == '?') {
            u.query.emplace();
            enter(state::query);
          } else if (c == '#') {
            u.fragment.emplace();
            enter(state::fragment);
          } else if (c != END) {
            u.query.reset();
            shorten_path(u);
            --p;
            enter(state::path);
          }
        }
        break;

      case state::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          enter(state::special_authority_ignore_slashes);
        } else if (c == '/') {
          enter(state::authority);
        } else {
          // A single slash replaces the path but keeps the base's authority; path and query are
          // left empty here for the path state to fill.
          u.username = base->username;
          u.password = base->password;
          u.host = base->host;
          u.port = base->port;
          --p;
          enter(state::path);
        }
        break;

      case state::special_authority_slashes:
        if (c == '/' && remaining_starts_with('/')) {
          ++p;
        } else {
          // Missing slashes are tolerated: for "http:h" the step back keeps the h for the
          // authority.
          --p;
        }
        enter(state::special_authority_ignore_slashes);
        break;

      case state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          --p;
          enter(state::authority);
        }
        break;

      case state::authority:
        if (c == '@') {
          if (at_sign_seen) {
            (password_token_seen ? u.password : u.username) += "%40";
          }
          at_sign_seen = true;
          std::string_view userinfo = range(mark, p);
          if (!password_token_seen) {
            // Only the first colon separates name and password; later ones belong to the password.
            // Without a colon, substr with npos takes the whole piece as the username.
            const std::size_t colon = userinfo.find(':');
            append_encoded(u.username, userinfo.substr(0, colon), encode_set::userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              userinfo.remove_prefix(colon + 1);
            } else {
              // The piece went to the username in full, so nothing may be left for the password
              // append below.
              userinfo = {};
            }
          }
          append_encoded(u.password, userinfo, encode_set::userinfo);
          // Credentials end here for now; whatever follows is either more of them, if another @
          // comes, or the host.
          mark = p + 1;
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && mark == p) {
            return error{"missing host"};
          }
          // No further @ can follow, so the text from mark is host and port. It has to be read a
          // second time because a colon in it, as in "h:80", could until now have introduced a
          // password.
          p = mark - 1;
          enter(state::host);
        }
        break;

      case state::host:
        // Colons inside brackets are part of an IPv6 address, so "[::1]:80" is split only at the
        // last one.
        if (c == ':' && !inside_brackets) {
          if (mark == p) {
            return error{"missing host"};
          }
          auto h = detail::parse_host(range(mark, p), !special);
          if (!h) {
            return h.failure();
          }
          u.host = std::move(*h);
          enter(state::port);
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (special && mark == p) {
            return error{"missing host"};
          }
          auto h = detail::parse_host(range(mark, p), !special);
          if (!h) {
            return h.failure();
          }
          u.host = std::move(*h);
          // The delimiter is left for path_start, which decides whether it opens a path, a query
          // or a fragment.
          --p;
          enter(state::path_start);
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        }
        break;

      case state::port:
        if (is_ascii_digit(c)) {
          // Collected in [mark, p).
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (mark != p) {
            std::uint32_t value = 0;
            for (const char d : range(mark, p)) {
              value = value * 10 + static_cast<std::uint32_t>(d - '0');
              // Tested after each digit so that a long run of digits cannot overflow value.
              // Leading zeros do no harm: "0080" is 80.
              if (value > 65535) {
                return error{"invalid port"};
              }
            }
            const auto port = static_cast<std::uint16_t>(value);
            if (default_port(u.scheme) == port) {
              u.port.reset();
            } else {
              u.port = port;
            }
          }
          --p;
          enter(state::path_start);
        } else {
          return error{"invalid port"};
        }
        break;

      case state::file:
        // Set here because no_scheme also leads to this state, with an empty scheme and special
        // still false.
        u.scheme = "file";
        special = true;
        u.host.emplace();
        if (c == '/' || c == '\\') {
          enter(state::file_slash);
        } else if (base != nullptr && base->scheme == "file") {
          u.host = base->host;
          u.path = base->path;
          u.query = base->query;
          if (c == '?') {
            u.query.emplace();
            enter(state::query);
          } else if (c == '#') {
            u.fragment.emplace();
            enter(state::fragment);
          } else if (c != END) {
            u.query.reset();
            // A reference such as "C|/x" names its own drive, so the base's path is discarded
            // whole; otherwise only its last segment is.
            if (!starts_with_windows_drive_letter(range(p, n))) {
              shorten_path(u);
            } else {
              u.path.clear();
            }
            --p;
            enter(state::path);
          }
        } else {
          --p;
          enter(state::path);
        }
        break;

      case state::file_slash:
        if (c == '/' || c == '\\') {
          enter(state::file_host);
        } else {
          if (base != nullptr && base->scheme == "file") {
            u.host = base->host;
            if (!starts_with_windows_drive_letter(range(p, n)) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0])) {
              u.path.push_back(base->path[0]);
            }
          }
          --p;
          enter(state::path);
        }
        break;

      case state::file_host:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view host = range(mark, p);
          --p;
          if (is_windows_drive_letter(host)) {
            // The drive letter quirk: the buffer is not reset, the path state goes on with it.
            buffer.assign(host);
            enter(state::path);
          } else if (host.empty()) {
            u.host.emplace();
            enter(state::path_start);
          } else {
            auto h = detail::parse_host(host, false);
            if (!h) {
              return h.failure();
            }
            if (*h == "localhost") {
              h->clear();
            }
            u.host = std::move(*h);
            enter(state::path_start);
          }
        }
        break;

      case state::path_start:
        if (special) {
          if (c != '/' && c != '\\') {
            --p;
          }
          enter(state::path);
        } else if (c == '?') {
          u.query.emplace();
          enter(state::query);
        } else if (c == '#') {
          u.fragment.emplace();
          enter(state::fragment);
        } else if (c != END) {
          if (c != '/') {
            --p;
          }
          enter(state::path);
        }
        break;

      case state::path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == END || slash || c == '?' || c == '#') {
          // Appends rather than assigns, since buffer may already hold the drive letter left by
          // file_host; otherwise it is empty here.
          append_encoded(buffer, range(mark, p), encode_set::path);
          if (is_double_dot(buffer)) {
            shorten_path(u);
            // Dots at the end leave a trailing slash: "/a/b/.." becomes "/a/". If a slash follows,
            // the next segment supplies what comes after it.
            if (!slash) {
              u.path.emplace_back();
            }
          } else if (is_single_dot(buffer)) {
            if (!slash) {
              u.path.emplace_back();
            }
          } else {
            // Only the first segment can be a drive, and it is stored with a colon, so that "C|"
            // and "C:" are equal and shorten_path recognises it.
            if (u.scheme == "file" && u.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            u.path.push_back(std::move(buffer));
          }
          // A moved-from string has unspecified content, and a dot segment was not moved at all,
          // so the buffer is emptied in either case.
          buffer.clear();
          if (c == '?') {
            u.query.emplace();
          } else if (c == '#') {
            u.fragment.emplace();
          }
          enter(c == '?' ? state::query : c == '#' ? state::fragment : state::path);
        }
        break;
      }

      case state::opaque_path:
        if (c == '?' || c == '#' || c == END) {
          std::string_view segment = range(mark, p);
          // A space right before the query or fragment is encoded so that it survives a round trip.
          const bool encode_last_space = c != END && !segment.empty() && segment.back() == ' ';
          // Only the last space is encoded: two spaces before a ? become one space and %20. At the
          // end of the input there are none, since clean_input trimmed them.
          if (encode_last_space) {
            segment.remove_suffix(1);
          }
          append_encoded(*u.opaque_path, segment, encode_set::c0_control);
          if (encode_last_space) {
            *u.opaque_path += "%20";
          }
          if (c == '?') {
            u.query.emplace();
            enter(state::query);
          } else if (c == '#') {
            u.fragment.emplace();
            enter(state::fragment);
          }
        }
        break;

      case state::query:
        if (c == '#' || c == END) {
          // Encoded as one run when the query ends; the optional was set by whichever state saw
          // the question mark.
          append_encoded(*u.query, range(mark, p),
                         special ? encode_set::special_query : encode_set::query);
          if (c == '#') {
            u.fragment.emplace();
            enter(state::fragment);
          }
        }
        break;

      case state::fragment:
        // A # or ? inside the fragment is ordinary text, so only the end of the input finishes it.
        if (c == END) {
          append_encoded(*u.fragment, range(mark, p), encode_set::fragment);
        }
        break;
    }
    if (p >= n) {
      break;
    }
    ++p;
  }
  return u;
}

bool url::is_special() const {
  return is_special_scheme(scheme);
}

std::string url::href() const {
  std::string out;
  // Only an estimate, which leaves out the path; the string grows if it is too small.
  out.reserve(scheme.size() + (host ? host->size() : 0) + 16 + (query ? query->size() : 0) +
              (fragment ? fragment->size() : 0));
  out += scheme;
  out += ':';
  // Tests presence, not content: an empty host still writes the slashes.
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    out += "/.";
  }
  out += pathname();
  // A present but empty query keeps its question mark here, while search() returns an empty string
  // for it.
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

auto url::origin() const -> velk::url::origin {
  if (scheme == "blob") {
    const auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) {
      return inner->origin();
    }
    return {};
  }
  // Not the same list as is_special_scheme: file is left out and falls through to the
  // default-constructed origin.
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    return {false, scheme, host.value_or(std::string()), port};
  }
  return {};
}

std::string url::protocol() const {
  return scheme + ":";
}

std::string url::host_and_port() const {
  if (!host) {
    return {};
  }
  return port ? *host + ":" + std::to_string(*port) : *host;
}

// A missing host and an empty one both read as an empty string; has to be told apart through the
// host field.
std::string url::hostname() const {
  return host.value_or(std::string());
}

// Also empty when the address spelled out its scheme's default port, since parse does not store
// it.
std::string url::port_text() const {
  return port ? std::to_string(*port) : std::string();
}

std::string url::pathname() const {
  if (opaque_path) {
    return *opaque_path;
  }
  std::string out;
  std::size_t size = 0;
  // Each segment brings its own leading slash: no segments give "", one empty segment gives "/",
  // and "a" followed by an empty one gives "/a/".
  for (const auto& segment : path) {
    size += segment.size() + 1;
  }
  out.reserve(size);
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string url::search() const {
  return query && !query->empty() ? "?" + *query : std::string();
}

std::string url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string origin::serialize() const {
  if (opaque) {
    return "null";
  }
  std::string out = scheme + "://" + host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  return out;
}

// An opaque origin equals nothing, not even itself, so the flags are checked before the fields.
// Serialised origins are no substitute, as two opaque ones both read "null".
bool same_origin(const origin& a, const origin& b) {
  return !a.opaque && !b.opaque && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace velk::url
