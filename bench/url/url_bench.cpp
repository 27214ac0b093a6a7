// Parses a corpus of URLs (the web-platform-tests inputs and the game's own kinds of URL) with our
// parser and with Node's, and prints ns per URL for both. Each URL is parsed with its base (the
// base parsed too, as Node does when given a base string) and its href produced.
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "url/url.h"

namespace {

// One URL to parse. An empty base means the input is parsed alone, which is a different case from
// a base that is present but fails to parse.
struct entry {
  std::string input;
  std::optional<std::string> base;
};

constexpr const char* GAME_BASE = "https://play.velkarithe.com/lobby/room/42?seat=3";

// Gives 20 entries: the 12 absolute URLs without a base, then the 8 relative ones against
// GAME_BASE. For instance "../../leaderboard?page=2" climbs out of /lobby/room/ and resolves to
// /leaderboard?page=2.
std::vector<entry> game_corpus() {
  const std::array<const char*, 12> absolute = {
      "https://play.velkarithe.com/?code=abc&state=xyz",
      "https://play.velkarithe.com",
      "https://play.velkarithe.com/lobby",
      "https://play.velkarithe.com/lobby/room/42#chat",
      "https://play.velkarithe.com/assets/cards/ace_of_spades.png?v=20260101",
      "https://accounts.example.com/o/oauth2/"
      "auth?client_id=velk&redirect_uri=https%3A%2F%2Fplay.velkarithe.com%2Fauth&response_type="
      "code",
      "velkarithe://auth?code=4/0AX4XfWh&state=af0ifjsldkj",
      "http://127.0.0.1:47831/",
      "https://velkarithe-sentinel.invalid/#https%3A%2F%2Fexample.com%2Fnews",
      "mailto:support@velkarithe.com",
      "https://cdn.velkarithe.com/fonts/inter.woff2",
      "about:blank",
  };
  const std::array<const char*, 8> relative = {
      "/lobby",
      "/",
      "?code=abc&state=xyz",
      "#rules",
      "../../leaderboard?page=2",
      "table/7",
      "//cdn.velkarithe.com/x.js",
      "./room/43?seat=1",
  };
  std::vector<entry> out;
  out.reserve(absolute.size() + relative.size());
  for (const char* url : absolute) {
    out.push_back({url, std::nullopt});
  }
  for (const char* url : relative) {
    out.push_back({url, GAME_BASE});
  }
  return out;
}

// When the JSON cannot be read, the result is an empty list and main carries on with the game
// entries.
std::vector<entry> wpt_corpus(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string content = text.str();
  std::vector<entry> out;
  const auto data = velk::test::json_reader(content).read();
  if (!data) {
    std::cerr << "cannot read " << path << "\n";
    return out;
  }
  for (const auto& item : data->items) {
    const auto* input = item.find("input");
    // Array items that are not objects, or have no input, are not test cases and are passed over.
    if (!item.is_object() || input == nullptr) {
      continue;
    }
    const auto* base = item.find("base");
    // A missing base and a JSON null both become nullopt, so the URL is parsed alone.
    out.push_back({input->text, base != nullptr && base->is_string()
                                    ? std::optional<std::string>(base->text)
                                    : std::nullopt});
  }
  return out;
}

// Takes the fastest of the timed rounds, not the mean, so a round disturbed by other work on the
// machine does not count. The href sizes are summed in check so that the parsing has a used
// result.
double velk_ns_per_url(const std::vector<entry>& corpus, int rounds) {
  std::size_t check = 0;
  auto once = [&] {
    for (const auto& e : corpus) {
      if (e.base) {
        const auto base = velk::url::parse(*e.base);
        if (!base) {
          // The input is not parsed when its base fails, yet the entry still counts in the divisor
          // below.
          ++check;
          continue;
        }
        const auto u = velk::url::parse(e.input, &*base);
        check += u ? u->href().size() : 1;
      } else {
        const auto u = velk::url::parse(e.input);
        check += u ? u->href().size() : 1;
      }
    }
  };
  // Ten untimed passes fill the caches and the allocator before the first measurement.
  for (int i = 0; i < 10; ++i) {
    once();
  }
  // Larger than any real round, so the first one always replaces it.
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    once();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  if (check == 0) {
    std::puts("");  // keeps the work observable
  }
  return best / static_cast<double>(corpus.size());
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below. As unsigned it is copied through, which keeps UTF-8 sequences whole.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[c >> 4U];
      out += HEX[c & 0xFU];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Node's figure for the same corpus, or a negative number when Node cannot be run.
double node_ns_per_url(const std::vector<entry>& corpus, int rounds, const std::string& script,
                       const std::string& name) {
  const std::string corpus_path = "velk_url_bench_" + name + ".json";
  {
    // The enclosing block closes the stream, so the whole corpus is on disk before Node opens it.
    std::ofstream out(corpus_path, std::ios::binary);
    out << "[";
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      // Each entry is a pair of input and base, with null for no base.
      out << (i == 0 ? "" : ",\n") << "[" << json_string(corpus[i].input) << ","
          << (corpus[i].base ? json_string(*corpus[i].base) : "null") << "]";
    }
    out << "]\n";
  }
  const std::string command =
      "node '" + script + "' '" + corpus_path + "' " + std::to_string(rounds);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  double ns = -1;
  // popen starts a shell, so it succeeds even when Node is missing. The absence of a number in the
  // output is what shows that failure.
  if (std::fscanf(pipe, "%lf", &ns) != 1) {
    ns = -1;
  }
  // Waits for the command to end, so the corpus file is removed only after its reader has
  // finished.
  pclose(pipe);
  std::filesystem::remove(corpus_path);
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  // Both arguments are optional but positional: naming a script requires naming the test data
  // first.
  const std::string wpt_path = argc > 1 ? argv[1] : VELK_BENCH_WPT_DATA;
  const std::string script = argc > 2 ? argv[2] : VELK_BENCH_NODE_SCRIPT;
  const int rounds = 50;

  const std::vector<entry> game = game_corpus();
  std::vector<entry> all = wpt_corpus(wpt_path);
  all.insert(all.end(), game.begin(), game.end());

  std::printf("%-28s %6s %14s %14s\n", "corpus", "URLs", "velk ns/URL", "node ns/URL");
  // The name is both the row label and part of the temporary file's name.
  const std::pair<const char*, const std::vector<entry>*> corpora[] = {
      {"wpt+game", &all},
      {"game", &game},
  };
  for (const auto& [name, corpus] : corpora) {
    const double ours = velk_ns_per_url(*corpus, rounds);
    const double node = node_ns_per_url(*corpus, rounds, script, name);
    std::printf("%-28s %6zu %14.1f ", name, corpus->size(), ours);
    if (node < 0) {
      std::printf("%14s\n", "(node failed)");
    } else {
      std::printf("%14.1f\n", node);
    }
  }
  return 0;
}
