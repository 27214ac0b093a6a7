// The packed start page: files compiled in as Brotli streams, and how the local origin serves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velk::assets {

// One packed file: its key ("/" + path inside www/), its stored Brotli stream and its decoded size.
struct entry {
  std::string_view key;
  std::span<const std::uint8_t> stored;
  std::size_t size;
};

// Decoded bytes of the file with this key (byte-for-byte, case-sensitive), or nothing.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup(std::string_view key);

// Content-security hash sources for an HTML page: the shared script hashes, then the page's own.
[[nodiscard]] std::vector<std::string_view> hashes_for_page(std::string_view key);

// The answer of the local origin to a request.
struct response {
  int status = 200;
  std::string_view content_type;
  std::string_view key;  // the packed file that answered
  std::vector<std::uint8_t> body;
};

// Answers a request for `target` (path, optionally followed by a query and a fragment, as it
// appears in the request URL, still percent-encoded). Every request is answered: unknown paths get
// the start page document.
[[nodiscard]] response serve(std::string_view target);

// Every packed file, for tests and benchmarks.
[[nodiscard]] std::span<const entry> entries();

}  // namespace velk::assets
