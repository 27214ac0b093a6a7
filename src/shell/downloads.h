// Downloads on backends whose engine leaves them to the shell (Linux): which downloads a window
// may offer to save, and the file name its save dialog offers. Platform-free, so that both are
// tested as tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace velk::shell {

// What the engine tells about a download when it starts.
struct download_facts {
  std::string_view page;     // the address the window's main frame shows
  std::string_view address;  // the address the download fetches
  // The navigation that started it came from the user (a click, a key), not from a script alone,
  // a timer or a redirect after load.
  bool user_activation = false;
  // Request headers the engine sets and pages cannot: the destination ("document" for the main
  // frame, "iframe" for a subframe; absent on a download through <a download>) and the referrer
  // (the address of the document that started it; absent for blob: addresses).
  std::optional<std::string_view> fetch_dest;
  std::optional<std::string_view> referrer;
};

// A download may go to the save dialog only when the user started it in the main frame while that
// frame shows a page of `game`: the main frame is on `game`, the request is not a subframe's, and
// the document that started it is on `game` (its referrer for http(s), the blob's own origin for
// blob:). Anything the engine cannot vouch for (no referrer, a data: address) is refused.
[[nodiscard]] bool may_offer_download(const download_facts& facts, const url::origin& game);

// Offered when nothing of the suggested name is left.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";
// In UTF-8 bytes; well below the 255 bytes a name may take on common file systems, so that the
// dialog's own additions still fit.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES = 200;

// One file name in the folder, never a path: "/" and "\" become "_"; control characters (C0, DEL,
// C1) and the invisible characters that reorder or hide text (bidirectional controls, zero-width
// characters) are removed; bytes that are not UTF-8 become "_"; leading dots and spaces and
// trailing spaces go, so the name is never hidden, "." or ".."; a name longer than
// MAX_DOWNLOAD_NAME_BYTES is cut at a character boundary, keeping a short extension. Nothing left
// gives FALLBACK_DOWNLOAD_NAME.
[[nodiscard]] std::string safe_download_name(std::string_view suggested);

}  // namespace velk::shell
