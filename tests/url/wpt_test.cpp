// Runs a web-platform-tests URL data file, unchanged, as one GoogleTest case per entry:
//   velk_url_wpt_test <file.json>
// Three formats are understood: the parser's (urltestdata.json: input, base, failure or the
// expected components), percent-encoding.json's (input and the output for each encoding; only UTF-8
// applies here, since the client's pages are always UTF-8, so the other encodings are not run) and
// toascii.json's (a domain and its ASCII form, or null where it must fail).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/text.h"
#include "expected_failures.h"
#include "json.h"
#include "url/chars.h"
#include "url/url.h"

namespace {

using velk::test::json;

std::string member(const json& entry, std::string_view key) {
  const json* value = entry.find(key);
  return value != nullptr && value->is_string() ? value->text : std::string();
}

// https://url.spec.whatwg.org/#concept-urlencoded-parser followed by the serializer: what
// URLSearchParams shows for a query (the data's "searchParams").
std::string search_params(std::string_view query) {
  using velk::url::detail::append_encoded;
  using velk::url::detail::encode_set;
  std::string out;
  auto encode = [&out](std::string text) {
    for (char& ch : text) {
      if (ch == '+') {
        ch = ' ';
      }
    }
    const std::string decoded = velk::text::repair_utf8(velk::text::percent_decode(text));
    std::string encoded;
    append_encoded(encoded, decoded, encode_set::form);
    std::string spaced;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded.compare(i, 3, "%20") == 0) {
        spaced.push_back('+');
        i += 2;
      } else {
        spaced.push_back(encoded[i]);
      }
    }
    out += spaced;
  };
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) {
      end = query.size();
    }
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      if (!out.empty()) {
        out.push_back('&');
      }
      const std::size_t eq = pair.find('=');
      encode(std::string(pair.substr(0, eq)));
      out.push_back('=');
      encode(eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

const velk::test::expected_failure* find_expected_failure(const std::string& input) {
  for (const auto& known : velk::test::wpt_expected_failures()) {
    if (known.input == input) {
      return &known;
    }
  }
  return nullptr;
}

// One entry of the parser's format: input, base, and failure or the expected components.
void run_parser_case(const json& entry) {
  const std::string input = member(entry, "input");
  const json* base_text = entry.find("base");
  const json* failure = entry.find("failure");
  const bool should_fail = failure != nullptr && failure->boolean;
  std::optional<velk::url::url> base;
  if (base_text != nullptr && base_text->is_string()) {
    auto parsed_base = velk::url::parse(base_text->text);
    // As the data's own runner has it: a base that does not parse fails the whole case.
    if (!parsed_base) {
      EXPECT_TRUE(should_fail) << "base " << base_text->text
                               << " does not parse: " << parsed_base.error_message();
      return;
    }
    base = std::move(*parsed_base);
  }
  const auto parsed = velk::url::parse(input, base ? &*base : nullptr);

  std::ostringstream problems;
  if (should_fail) {
    if (parsed) {
      problems << "parsed as " << parsed->href() << " but should fail";
    }
  } else if (!parsed) {
    problems << "failed: " << parsed.error_message();
  } else {
    const auto& u = *parsed;
    const std::pair<const char*, std::string> actual[] = {
        {"href", u.href()},
        {"protocol", u.protocol()},
        {"username", u.username},
        {"password", u.password},
        {"host", u.host_and_port()},
        {"hostname", u.hostname()},
        {"port", u.port_text()},
        {"pathname", u.pathname()},
        {"search", u.search()},
        {"hash", u.hash()},
        {"origin", u.origin().serialize()},
        {"searchParams", search_params(u.query.value_or(""))},
    };
    for (const auto& [key, value] : actual) {
      if (entry.find(key) != nullptr && member(entry, key) != value) {
        problems << key << ": expected \"" << member(entry, key) << "\", got \"" << value << "\"\n";
      }
    }
    // Serialising and parsing again changes nothing.
    const auto again = velk::url::parse(u.href());
    if (!again || again->href() != u.href()) {
      problems << "href does not parse back to itself\n";
    }
  }
  const std::string found = problems.str();
  if (found.empty()) {
    return;
  }
  if (const auto* known = find_expected_failure(input)) {
    GTEST_SKIP() << "expected failure (" << known->reason << "): " << found;
  }
  ADD_FAILURE() << "input \"" << input << "\" base \""
                << (base_text != nullptr ? base_text->text : "") << "\"\n"
                << found;
}

// One entry of percent-encoding.json, as the data's own harness runs it for UTF-8: the input once
// as query, once as fragment.
void run_percent_encoding_case(const std::string& input, const std::string& expected) {
  const auto parsed = velk::url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
  ASSERT_TRUE(parsed) << parsed.error_message();
  EXPECT_EQ(parsed->search(), "?" + expected);
  EXPECT_EQ(parsed->hash(), "#" + expected);
}

// One entry of toascii.json, as the data's own harness runs it through the URL constructor: the
// domain as the host of an https URL, whose host is then its ASCII form, or which fails to parse.
void run_toascii_case(const std::string& input, const json& output) {
  const auto parsed = velk::url::parse("https://" + input + "/x");
  std::string found;
  if (output.type == json::kind::null) {
    if (parsed) {
      found = "parsed as " + parsed->href() + " but should fail";
    }
  } else if (!parsed) {
    found = "failed: " + parsed.error_message();
  } else if (parsed->host_and_port() != output.text || parsed->hostname() != output.text ||
             parsed->href() != "https://" + output.text + "/x") {
    found = "parsed as " + parsed->href() + ", expected host " + output.text;
  }
  if (found.empty()) {
    return;
  }
  if (const auto* known = find_expected_failure(input)) {
    GTEST_SKIP() << "expected failure (" << known->reason << "): " << found;
  }
  ADD_FAILURE() << "domain \"" << input << "\": " << found;
}

enum class format : std::uint8_t { parser, percent_encoding, toascii };

struct wpt_case {
  std::string name;
  json entry;
  format kind = format::parser;
  std::optional<std::string> utf8_output;  // set for percent-encoding.json's format
};

std::vector<wpt_case>& cases() {
  static std::vector<wpt_case> all;
  return all;
}

class wpt : public testing::TestWithParam<std::size_t> {};

TEST_P(wpt, entry) {
  const wpt_case& c = cases()[GetParam()];
  switch (c.kind) {
    case format::parser:
      run_parser_case(c.entry);
      break;
    case format::percent_encoding:
      run_percent_encoding_case(member(c.entry, "input"), *c.utf8_output);
      break;
    case format::toascii:
      run_toascii_case(member(c.entry, "input"), *c.entry.find("output"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(data, wpt, testing::Range<std::size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return cases()[param.param].name;
                         });

std::string test_name(std::size_t index, const std::string& input) {
  std::string name = std::to_string(index) + "_";
  for (const char ch : input.substr(0, 40)) {
    name.push_back(std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_');
  }
  return name;
}

// Loads the entries of a data file; comments (plain strings) are left out.
std::size_t load_cases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read " << path << "\n";
    return 0;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string content = text.str();
  auto data = velk::test::json_reader(content).read();
  if (!data || data->type != json::kind::array) {
    std::cerr << path << " is not a JSON array\n";
    return 0;
  }
  for (std::size_t i = 0; i < data->items.size(); ++i) {
    json& entry = data->items[i];
    if (!entry.is_object()) {
      continue;
    }
    format kind = format::parser;
    std::optional<std::string> utf8_output;
    if (const json* output = entry.find("output"); output != nullptr && output->is_object()) {
      const json* utf8 = output->find("utf-8");
      if (utf8 == nullptr) {
        continue;  // another encoding: only UTF-8 applies to the client
      }
      kind = format::percent_encoding;
      utf8_output = utf8->text;
    } else if (output != nullptr) {
      kind = format::toascii;
    }
    std::string name = test_name(i, member(entry, "input"));
    cases().push_back({std::move(name), std::move(entry), kind, std::move(utf8_output)});
  }
  return cases().size();
}

}  // namespace

// The data file is the one argument that is not a GoogleTest flag. The cases are loaded before
// GoogleTest is initialised, which is when it expands the parameterised test over them.
int main(int argc, char** argv) {
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).substr(0, 2) != "--") {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::cerr << "usage: " << argv[0] << " [gtest options] <data.json>\n";
    return 2;
  }
  if (load_cases(path) == 0) {
    std::cerr << "no test cases in " << path << "\n";
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
