/*
 * Checks the packed asset table and the local origin that answers requests from it, with the web
 * folder on disk as the reference. The helpers list the folder's files as keys and rebuild the
 * bytes each entry should decode to, and the tests compare these with entries, lookup and serve.
 * Other tests pin the script hash given for the page and the exact texts and calls of the start
 * page.
 */
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velk/manifest_config.h"

#ifdef VELK_TEST_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using bytes = std::vector<std::uint8_t>;

// The file as the table should hold it: start.js gets the built-in game server origin.
bytes packed_file(std::string_view key) {
  // The key's leading slash is cut off because joining a path with an absolute one drops the left
  // side, so "/start.js" would be sought at the root of the file system. The key must not be
  // empty, or substr throws. Binary mode keeps line ends as they are on disk. A file that can't be
  // opened gives empty data, not an error.
  std::ifstream in(fs::path(VELK_TEST_WWW_DIR) / fs::path(key.substr(1)), std::ios::binary);
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (key == "/start.js") {
    const std::string placeholder = "@VELKARITHE_SERVER@";
    const std::size_t at = data.find(placeholder);
    // Only the first placeholder is replaced; a script without one passes through unchanged.
    if (at != std::string::npos) {
      data.replace(at, placeholder.size(), velk::config::SERVER);
    }
  }
  return {data.begin(), data.end()};
}

std::vector<std::string> www_keys() {
  std::vector<std::string> keys;
  for (const auto& f : fs::recursive_directory_iterator(VELK_TEST_WWW_DIR)) {
    if (f.is_regular_file()) {
      std::string key = "/";
      // generic_string writes forward slashes on every platform, so a file in a subfolder would
      // get a key such as "/dir/a.png" on Windows too.
      key += fs::relative(f.path(), VELK_TEST_WWW_DIR).generic_string();
      keys.push_back(key);
    }
  }
  // The order of a directory walk is unspecified, so both lists are sorted before they are
  // compared.
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(asset_table, holds_every_file_of_the_web_folder) {
  std::vector<std::string> keys;
  for (const velk::assets::entry& e : velk::assets::entries()) {
    keys.emplace_back(e.key);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, www_keys());
  // The comparison above still holds when a file is added to both the folder and the table; this
  // one fails until the new key is listed here.
  EXPECT_EQ(keys, (std::vector<std::string>{"/icon.png", "/index.html", "/start.js"}));
}

TEST(asset_table, every_stored_stream_decodes_to_its_file) {
  for (const velk::assets::entry& e : velk::assets::entries()) {
    SCOPED_TRACE(e.key);
    const bytes file = packed_file(e.key);
    // packed_file gives empty data for a file it can't open, so this stops the test before a
    // comparison that would mean nothing.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(e.size, file.size());
    const auto decoded = velk::assets::lookup(e.key);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == file);
  }
}

TEST(asset_table, text_files_shrink_and_the_png_is_stored) {
  for (const velk::assets::entry& e : velk::assets::entries()) {
    SCOPED_TRACE(e.key);
    if (e.key == "/icon.png") {
      // One uncompressed meta-block and an empty last one: 5 bytes of framing.
      EXPECT_EQ(e.stored.size(), e.size + 5);
    } else {
      // Text has to shrink to less than half: a file of 1001 bytes may take at most 499, since
      // 1001 / 2 is 500 and the comparison is strict.
      EXPECT_LT(e.stored.size(), e.size / 2);
    }
  }
}

TEST(asset_table, start_script_is_built_for_this_server) {
  const auto script = velk::assets::lookup("/start.js");
  ASSERT_TRUE(script.has_value());
  const std::string text(script->begin(), script->end());
  EXPECT_NE(text.find("const SERVER = \"" + std::string(velk::config::SERVER) + "\";"),
            std::string::npos);
  // No "@" may be left anywhere, which shows that the placeholder is gone but also means the
  // script can't use that character for anything else.
  EXPECT_EQ(text.find('@'), std::string::npos);
}

TEST(asset_table, lookup_is_by_exact_key) {
  struct row {
    std::string_view key;
    bool found;
  };
  // The sv suffix keeps the NUL in "/start.js\0", making a key of ten characters. As a plain
  // literal it would end at the NUL and equal the nine-character key that is found.
  const row rows[] = {
      {"/index.html", true},
      {"/start.js", true},
      {"/icon.png", true},
      {"/Index.html", false},
      {"index.html", false},
      {"/index.html/", false},
      {"/", false},
      {"", false},
      {"/index", false},
      {"/start.js\0"sv, false},
      {"//index.html", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.key));
    EXPECT_EQ(velk::assets::lookup(r.key).has_value(), r.found);
  }
}

TEST(asset_table, hashes_for_page) {
  const auto page = velk::assets::hashes_for_page("/index.html");
  ASSERT_EQ(page.size(), 1U);  // the shared hash of start.js; the page has no inline script
  // 53 is 8 for the opening quote and "sha256-", 44 for the base64 of a 32-byte digest, and 1 for
  // the closing quote. 32 bytes are ten groups of three and two bytes over, so the base64 ends in
  // exactly one "=".
  EXPECT_EQ(page[0].size(), 53U);
  EXPECT_TRUE(page[0].starts_with("'sha256-") && page[0].ends_with("='"));
  EXPECT_TRUE(velk::assets::hashes_for_page("/start.js").empty());
  EXPECT_TRUE(velk::assets::hashes_for_page("/missing.html").empty());
  EXPECT_TRUE(velk::assets::hashes_for_page("/Index.html").empty());
}

#ifdef VELK_TEST_HAVE_OPENSSL
// Recomputes the hash with OpenSSL over the decoded script, since a browser hashes the script it
// receives and not the packed stream. It is built only where OpenSSL is available.
TEST(asset_table, shared_hash_is_that_of_the_decoded_start_script) {
  const auto script = velk::assets::lookup("/start.js");
  ASSERT_TRUE(script.has_value());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  ASSERT_EQ(EVP_Digest(script->data(), script->size(), digest, &digest_size, EVP_sha256(), nullptr),
            1);
  // A SHA-256 digest encodes to 44 characters and EVP_EncodeBlock adds a NUL, so 64 bytes are
  // enough. The returned length leaves the NUL out.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(digest_size));
  const std::string expected =
      "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
  const auto hashes = velk::assets::hashes_for_page("/index.html");
  ASSERT_EQ(hashes.size(), 1U);
  EXPECT_EQ(hashes[0], expected);
}
#endif

TEST(local_origin, resolves_requests) {
  struct row {
    std::string_view target;
    std::string_view key;
    std::string_view content_type;
  };
  std::string long_path = "/";
  long_path.append(5000, 'a');
  const std::string long_encoded = "/start.js" + std::string(3000, '/');
  // The query or fragment is cut at the first "?" or "#", so "/start.js?a#b?c" asks for
  // "/start.js". Escapes are decoded before the key is matched: "%2E" becomes a dot, while
  // "/%2Fstart.js" becomes "//start.js", which is no key. Whatever matches no key, including
  // broken escapes and dot segments, gets the index page.
  const row rows[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/start.js", "/start.js", "text/javascript"},
      {"/start.js?v=2", "/start.js", "text/javascript"},
      {"/start.js#x", "/start.js", "text/javascript"},
      {"/start.js?a#b?c", "/start.js", "text/javascript"},
      {"/icon.png", "/icon.png", "image/png"},
      {"/icon.png?", "/icon.png", "image/png"},
      {"/start%2Ejs", "/start.js", "text/javascript"},
      {"/%73tart.js", "/start.js", "text/javascript"},
      {"/Index.html", "/index.html", "text/html"},
      {"/ICON.PNG", "/index.html", "text/html"},
      {"/missing", "/index.html", "text/html"},
      {"/missing/", "/index.html", "text/html"},
      {"?v=1", "/index.html", "text/html"},
      {"#frag", "/index.html", "text/html"},
      {"start.js", "/start.js", "text/javascript"},
      {"/%2e%2e/etc/passwd", "/index.html", "text/html"},
      {"/../start.js", "/index.html", "text/html"},
      {"/./start.js", "/index.html", "text/html"},
      {"/%2Fstart.js", "/index.html", "text/html"},
      {"//start.js", "/index.html", "text/html"},
      {"/start.js%00", "/index.html", "text/html"},
      {"/start.js%00.png", "/index.html", "text/html"},
      {"/start.js%", "/index.html", "text/html"},
      {"/start.js%2", "/index.html", "text/html"},
      {"/%zz", "/index.html", "text/html"},
      {"/%C0%AFstart.js", "/index.html", "text/html"},
      {"/\xff\xfe", "/index.html", "text/html"},
      {"/start.js\\", "/index.html", "text/html"},
      {long_path, "/index.html", "text/html"},
      {long_encoded, "/index.html", "text/html"},
  };
  for (const row& r : rows) {
    // Cuts the trace to 80 characters, as two of the targets are thousands long.
    SCOPED_TRACE(std::string(r.target.substr(0, 80)));
    const velk::assets::response answer = velk::assets::serve(r.target);
    // The status is 200 for the fallback page too, so only the key tells a match from a fallback.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.key, r.key);
    EXPECT_EQ(answer.content_type, r.content_type);
    EXPECT_TRUE(answer.body == packed_file(r.key));
  }
}

// The start page as the player sees it, read from the packed table: the element ids the script
// uses, both languages' texts byte for byte, text set with textContent only, and the probe's fetch
// options. Each row is a text that must occur in the packed file (count: how often; 0: never).
TEST(start_page, texts_ids_and_probe) {
  const std::string server(velk::config::SERVER);
  // The counts back one another up: the four ids each have a row and "id=\"" must occur four
  // times, so a fifth id fails the test. In the same way the five getElementById calls are all
  // listed. In the Spanish text each hex escape is followed by a space, which ends it; a following
  // hex digit would be read as part of it.
  const struct {
    std::string_view key;
    std::string text;
    std::size_t count;
  } rows[] = {
      {"/index.html", "<html lang=\"en\">", 1},
      {"/index.html", "<meta charset=\"utf-8\">", 1},
      {"/index.html", "<div id=\"wait\">", 1},
      {"/index.html", "<div id=\"off\" class=\"hidden\">", 1},
      {"/index.html", "<p id=\"msg\">The server is off right now. Try again in a moment.</p>", 1},
      {"/index.html", "<button id=\"retry\">Retry</button>", 1},
      {"/index.html", "<script src=\"start.js\"></script>", 1},
      {"/index.html", "id=\"", 4},
      {"/index.html", "<script>", 0},
      {"/start.js", "const SERVER = \"" + server + "\";", 1},
      {"/start.js", "(navigator.language || \"\").toLowerCase().startsWith(\"es\")", 1},
      {"/start.js",
       "document.getElementById(\"msg\").textContent =\n"
       "    \"El servidor est\xc3\xa1 apagado ahora. Prob\xc3\xa1 de nuevo en un rato.\";",
       1},
      {"/start.js", "document.getElementById(\"retry\").textContent = \"Reintentar\";", 1},
      {"/start.js", "document.getElementById(\"wait\")", 1},
      {"/start.js", "document.getElementById(\"off\")", 1},
      {"/start.js", "document.getElementById(\"retry\").addEventListener(\"click\", go);", 1},
      {"/start.js", "getElementById(", 5},
      {"/start.js",
       "await fetch(SERVER + \"/\", { mode: \"no-cors\", cache: \"no-store\", signal: "
       "controller.signal });",
       1},
      {"/start.js", "fetch(", 1},
      {"/start.js", "location.replace(SERVER + \"/\");", 1},
      {"/start.js", "textContent", 2},
      {"/start.js", "innerHTML", 0},
      {"/start.js", "outerHTML", 0},
      {"/start.js", "insertAdjacentHTML", 0},
      {"/start.js", "document.write", 0},
  };
  for (const auto& row : rows) {
    const auto file = velk::assets::lookup(row.key);
    ASSERT_TRUE(file.has_value()) << row.key;
    const std::string text(file->begin(), file->end());
    std::size_t count = 0;
    // Each search starts one past the last match, so overlapping matches count too; starting at
    // the match itself would find it again without end.
    for (std::size_t at = text.find(row.text); at != std::string::npos;
         at = text.find(row.text, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, row.count) << row.key << ": " << row.text;
  }
}

}  // namespace
