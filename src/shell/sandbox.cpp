/*
 * Turns the findings of the launch's bubblewrap trial into a yes or no for the sandbox, and a no
 * into the line for standard error. Text from outside is flattened to one line before it joins a
 * reason, so the finished message needs no further cleaning.
 */
#include "shell/sandbox.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::shell {

namespace {

// One short line of the launcher's own words: control characters become spaces and a long
// message is cut, so standard error stays one line whatever the program wrote.
std::string one_line(std::string_view said) {
  constexpr std::size_t MOST = 200;
  std::string line;
  for (const char c : said.substr(0, MOST)) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // turn into spaces.
    line.push_back(static_cast<unsigned char>(c) < 0x20 || c == '\x7f' ? ' ' : c);
  }
  // A final line break has become a space by now: "denied\n" ends as "denied", and blank input as
  // "", which with_words leaves out along with its colon.
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

std::string with_words(std::string what, std::string_view said) {
  const std::string words = one_line(said);
  if (!words.empty()) {
    what += ": ";
    what += words;
  }
  return what;
}

}  // namespace

// Missing programs and folders are judged first, because `ran` may still be not_run then and would
// give a vaguer reason.
sandbox_verdict judge_sandbox(const sandbox_trial& trial) {
  using outcome = sandbox_trial::outcome;
  if (!trial.launcher_found) {
    return {false, std::string(SANDBOX_LAUNCHER) + " is missing"};
  }
  if (!trial.bus_proxy_found) {
    return {false, std::string(SANDBOX_BUS_PROXY) + " is missing"};
  }
  if (!trial.folder_problem.empty()) {
    return {false, one_line(trial.folder_problem)};
  }
  switch (trial.ran) {
    case outcome::not_run:
      return {false, "bubblewrap was not tried"};
    case outcome::could_not_run:
      return {false, with_words("bubblewrap could not be started", trial.said)};
    case outcome::exited:
      if (trial.status == 0) {
        return {true, ""};
      }
      return {false, with_words("bubblewrap cannot make its namespaces here (exit status " +
                                    std::to_string(trial.status) + ")",
                                trial.said)};
    case outcome::killed:
      return {false, with_words("bubblewrap was ended by signal " + std::to_string(trial.status),
                                trial.said)};
  }
  // Reached only if `ran` holds no listed value; the sandbox then stays off.
  return {false, "bubblewrap was not tried"};
}

std::string sandbox_off_line(std::string_view product, const sandbox_verdict& verdict) {
  std::string line(product);
  line += ": the web engine runs without its sandbox: ";
  line += verdict.reason;
  line += "\n";
  return line;
}

}  // namespace velk::shell
