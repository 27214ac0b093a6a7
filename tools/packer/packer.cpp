// Build-time packer: reads every file of the web folder and writes the asset table as C++ source.
//
//   velk_packer <www folder> <game server origin> <output .cpp>
//
// Each file becomes one Brotli stream (quality 11, window 22). start.js gets the game server origin
// written in place of its placeholder, so the page and the program always agree. Script files get
// a Content-Security-Policy Level 2 hash source shared by every page; inline scripts of HTML pages
// get hash sources of their own page. Any failure stops the build with a message saying what went
// wrong.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/key_hash.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SERVER_PLACEHOLDER = "@VELKARITHE_SERVER@";
constexpr std::string_view SERVER_FILE = "/start.js";
constexpr int QUALITY = 11;
constexpr int WINDOW_BITS = 22;
// The run-time lookup resolves paths in a fixed buffer of 1024 bytes, suffixes included.
constexpr std::size_t MAX_KEY_SIZE = 1000;

struct failure {
  std::string message;
};

struct packed_file {
  std::string key;
  std::string bytes;  // the file as served, after substitution
  std::string stream;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw failure{"cannot open " + path.string()};
  }
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw failure{"cannot read " + path.string()};
  }
  return data;
}

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t out_size = out.size();
  if (BrotliEncoderCompress(QUALITY, WINDOW_BITS, BROTLI_MODE_GENERIC, data.size(),
                            reinterpret_cast<const std::uint8_t*>(data.data()), &out_size,
                            reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_FALSE) {
    throw failure{"Brotli encoder failed"};
  }
  out.resize(out_size);
  return out;
}

// CSP Level 2 hash source: "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string hash_source(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1) {
    throw failure{"SHA-256 failed"};
  }
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) +
         "'";
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[at + i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Texts of the inline <script> elements of an HTML page (those without a src attribute). A small
// scanner is enough: the pages are our own, and a hash too many or too few only changes what a
// policy would allow, never what is served.
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (!starts_with_ci(html, i, "<script") || (i + 7 < html.size() && !is_space(html[i + 7]) &&
                                                html[i + 7] != '>' && html[i + 7] != '/')) {
      ++i;
      continue;
    }
    // Attributes up to the end of the start tag; quoted values may hold '>'.
    std::size_t j = i + 7;
    bool has_src = false;
    while (j < html.size() && html[j] != '>') {
      if (is_space(html[j]) || html[j] == '/') {
        ++j;
        continue;
      }
      const std::size_t name_start = j;
      while (j < html.size() && !is_space(html[j]) && html[j] != '=' && html[j] != '>' &&
             html[j] != '/') {
        ++j;
      }
      std::string name(html.substr(name_start, j - name_start));
      std::transform(name.begin(), name.end(), name.begin(), lower);
      has_src = has_src || name == "src";
      while (j < html.size() && is_space(html[j])) {
        ++j;
      }
      if (j < html.size() && html[j] == '=') {
        ++j;
        while (j < html.size() && is_space(html[j])) {
          ++j;
        }
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
          const std::size_t close = html.find(html[j], j + 1);
          j = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (j < html.size() && !is_space(html[j]) && html[j] != '>') {
            ++j;
          }
        }
      }
    }
    const std::size_t body = std::min(j + 1, html.size());
    std::size_t end = body;
    while (end < html.size() && !starts_with_ci(html, end, "</script")) {
      ++end;
    }
    if (!has_src) {
      scripts.push_back(html.substr(body, end - body));
    }
    i = end;
  }
  return scripts;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_script(std::string_view key) {
  return ends_with(key, ".js") || ends_with(key, ".mjs");
}
bool is_page(std::string_view key) {
  return ends_with(key, ".html") || ends_with(key, ".htm");
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      static_cast<void>(std::snprintf(buf, sizeof buf, "\\%03o", u));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Smallest power-of-two slot count (at least twice the keys) and seed under which no two keys share
// a slot.
std::pair<std::size_t, std::uint64_t> perfect_hash(const std::vector<packed_file>& files) {
  std::size_t slots = 2;
  while (slots < 2 * files.size()) {
    slots *= 2;
  }
  for (;; slots *= 2) {
    for (std::uint64_t seed = 0; seed < 100000; ++seed) {
      std::vector<bool> used(slots);
      bool ok = true;
      for (const packed_file& f : files) {
        const std::size_t slot = velk::assets::key_hash(f.key, seed) & (slots - 1);
        if (used[slot]) {
          ok = false;
          break;
        }
        used[slot] = true;
      }
      if (ok) {
        return {slots, seed};
      }
    }
  }
}

std::string generate(const std::vector<packed_file>& files, const std::vector<std::string>& shared,
                     const std::map<std::string, std::vector<std::string>>& pages) {
  const auto [slot_count, seed] = perfect_hash(files);
  std::ostringstream out;
  out << "// Generated by velk_packer from the web folder; do not edit.\n"
         "#include \"assets/table.h\"\n\n"
         "namespace velk::assets::detail {\n\nnamespace {\n\n";
  std::size_t max_key = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    max_key = std::max(max_key, files[i].key.size());
    out << "// " << files[i].key << ": " << files[i].bytes.size() << " bytes, stored as "
        << files[i].stream.size() << "\n";
    out << "constexpr std::uint8_t DATA_" << i << "[] = {";
    for (std::size_t b = 0; b < files[i].stream.size(); ++b) {
      out << (b % 24 == 0 ? "\n" : "")
          << static_cast<unsigned>(static_cast<unsigned char>(files[i].stream[b])) << ",";
    }
    out << "\n};\n\n";
  }
  out << "constexpr entry ENTRIES[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << cpp_string(files[i].key) << ", DATA_" << i << ", " << files[i].bytes.size()
        << "},\n";
  }
  out << "};\n\n";
  std::vector<std::size_t> slots(slot_count, 0xFFFF);
  for (std::size_t i = 0; i < files.size(); ++i) {
    slots[velk::assets::key_hash(files[i].key, seed) & (slot_count - 1)] = i;
  }
  out << "constexpr std::uint16_t SLOTS[] = {";
  for (const std::size_t s : slots) {
    out << s << ",";
  }
  out << "};\n\n";
  if (!shared.empty()) {
    out << "constexpr std::string_view SHARED_HASHES[] = {\n";
    for (const std::string& h : shared) {
      out << "    " << cpp_string(h) << ",\n";
    }
    out << "};\n\n";
  }
  std::size_t n = 0;
  for (const auto& [key, hashes] : pages) {
    out << "constexpr std::string_view PAGE_" << n++ << "[] = {\n";
    for (const std::string& h : hashes) {
      out << "    " << cpp_string(h) << ",\n";
    }
    out << "};\n";
  }
  if (!pages.empty()) {
    out << "constexpr page_hashes PAGES[] = {\n";
    n = 0;
    for (const auto& [key, hashes] : pages) {
      out << "    {" << cpp_string(key) << ", PAGE_" << n++ << "},\n";
    }
    out << "};\n";
  }
  out << "\n}  // namespace\n\n";
  out << "const table TABLE{ENTRIES, SLOTS, " << seed << "U, " << max_key << ", "
      << (shared.empty() ? "{}" : "SHARED_HASHES") << ", " << (pages.empty() ? "{}" : "PAGES")
      << "};\n\n}  // namespace velk::assets::detail\n";
  return out.str();
}

void write_file_atomically(const fs::path& path, const std::string& text) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      throw failure{"cannot write " + tmp.string()};
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    throw failure{"cannot write " + path.string() + ": " + ec.message()};
  }
}

void run(const fs::path& www, std::string_view server, const fs::path& output) {
  std::error_code ec;
  if (!fs::is_directory(www, ec)) {
    throw failure{"web folder " + www.string() + " is missing"};
  }
  std::vector<packed_file> files;
  for (auto it = fs::recursive_directory_iterator(www, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec)) {
      continue;
    }
    if (!it->is_regular_file(ec)) {
      throw failure{it->path().string() + " is not a regular file"};
    }
    std::string key;
    for (const fs::path& part : fs::relative(it->path(), www)) {
      key += '/';
      key += part.generic_string();
    }
    if (key.size() > MAX_KEY_SIZE) {
      throw failure{"path too long for the asset table: " + key};
    }
    files.push_back({key, read_file(it->path()), {}});
  }
  if (ec) {
    throw failure{"cannot list " + www.string() + ": " + ec.message()};
  }
  if (files.size() >= 0xFFFF) {
    throw failure{"too many files in " + www.string()};
  }
  // Keys in a fixed order, so the output does not depend on the file system.
  std::sort(files.begin(), files.end(),
            [](const packed_file& a, const packed_file& b) { return a.key < b.key; });
  if (std::none_of(files.begin(), files.end(),
                   [](const packed_file& f) { return f.key == "/index.html"; })) {
    throw failure{"web folder " + www.string() + " has no index.html"};
  }

  std::vector<std::string> shared;
  std::map<std::string, std::vector<std::string>> pages;
  for (packed_file& f : files) {
    if (f.key == SERVER_FILE) {
      const std::size_t at = f.bytes.find(SERVER_PLACEHOLDER);
      if (at == std::string::npos) {
        throw failure{f.key + " lacks the placeholder " + std::string(SERVER_PLACEHOLDER)};
      }
      f.bytes.replace(at, SERVER_PLACEHOLDER.size(), server);
    }
    f.stream = compress(f.bytes);
    if (is_script(f.key)) {
      shared.push_back(hash_source(f.bytes));
    }
    if (is_page(f.key)) {
      for (const std::string_view script : inline_scripts(f.bytes)) {
        pages[f.key].push_back(hash_source(script));
      }
    }
  }
  write_file_atomically(output, generate(files, shared, pages));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    static_cast<void>(std::fprintf(
        stderr, "usage: velk_packer <www folder> <game server origin> <output.cpp>\n"));
    return 2;
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const failure& f) {
    static_cast<void>(std::fprintf(stderr, "velk_packer: %s\n", f.message.c_str()));
    return 1;
  } catch (const std::exception& e) {
    static_cast<void>(std::fprintf(stderr, "velk_packer: %s\n", e.what()));
    return 1;
  }
  return 0;
}
