/*
 * Turns one message from the page into the text to send back. answer_message has parse cut the
 * message into its lines, puts command, key and source address to channel::decide, and writes the
 * outcome as JSON under the request's own number. Nothing is kept between calls.
 */
#include "shell/win32/webview2/command_channel.h"

#include <optional>

#include "base/text.h"
#include "shell/command_channel.h"

namespace velk::shell::win32 {

namespace {

// Views into the message, not copies: they hold only while the caller's text lives.
struct parsed_request {
  std::string_view id;
  std::string_view key;
  std::string_view command;
};

// Takes the text up to the next line break off the front; nothing when there is none.
std::optional<std::string_view> take_line(std::string_view& text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

bool is_request_number(std::string_view id) {
  // Refusing a leading zero gives each number one spelling: "10" passes, "010" and "0" do not.
  if (id.empty() || id.size() > MAX_REQUEST_DIGITS || id.front() == '0') {
    return false;
  }
  for (const char c : id) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

std::optional<parsed_request> parse(std::string_view message) {
  const auto tag = take_line(message);
  if (!tag || *tag != REQUEST_TAG) {
    return std::nullopt;
  }
  const auto id = take_line(message);
  if (!id || !is_request_number(*id)) {
    return std::nullopt;
  }
  const auto key = take_line(message);
  if (!key) {
    return std::nullopt;
  }
  // What is left is the command, unsplit: it may be empty or hold further line breaks.
  return parsed_request{*id, *key, message};
}

}  // namespace

std::string answer_message(std::string_view message, std::string_view source,
                           std::string_view run_key) {
  const auto request = parse(message);
  if (!request) {
    return {};
  }
  channel::request req;
  req.command = request->command;
  req.key = request->key;
  req.page_url = source;
  const channel::outcome decided = channel::decide(req, run_key);

  std::string answer = "{\"id\":";
  // Digits only by now, so it needs no quoting; 15 digits stay below 2^53, so the page's
  // JSON.parse reads the number exactly.
  answer.append(request->id);
  if (decided.what == channel::outcome::kind::resolve) {
    answer.append(",\"ok\":true}");
    return answer;
  }
  answer.append(",\"ok\":false,\"message\":");
  answer += text::json_string(decided.message);
  answer.push_back('}');
  return answer;
}

}  // namespace velk::shell::win32
