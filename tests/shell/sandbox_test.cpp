/*
 * Checks how the result of a trial run of bubblewrap is turned into a yes or no for the web
 * engine's sandbox, and the words that go with a no. A table of trials goes through judge_sandbox,
 * which must return both the flag and the exact reason; a second test bounds the length of that
 * reason, and a third checks the line sandbox_off_line builds from a verdict. The trials are plain
 * values filled in by hand, not the outcome of a real run.
 */
#include "shell/sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using velk::shell::judge_sandbox;
using velk::shell::sandbox_off_line;
using velk::shell::sandbox_trial;
using outcome = sandbox_trial::outcome;

// A folder message given here turns the verdict down even when the run exited with 0, and is then
// the whole reason.
sandbox_trial tried(bool launcher, bool proxy, outcome ran, int status, std::string said,
                    std::string folder = "") {
  return {launcher, proxy, ran, status, std::move(said), std::move(folder)};
}

struct row {
  const char* name;
  sandbox_trial trial;
  bool enabled;
  const char* reason;
};

TEST(sandbox, on_only_where_bubblewrap_made_its_namespaces) {
  // With both programs missing the reason names only bwrap, so the launcher is judged before the
  // proxy. The status is read by outcome: 1 is an exit status after exited, 31 a signal number
  // after killed.
  const row rows[] = {
      {"worked", tried(true, true, outcome::exited, 0, ""), true, ""},
      {"worked, with words", tried(true, true, outcome::exited, 0, "bwrap: note"), true, ""},
      {"no bubblewrap", tried(false, true, outcome::not_run, 0, ""), false,
       "/usr/bin/bwrap is missing"},
      {"no bus proxy", tried(true, false, outcome::not_run, 0, ""), false,
       "/usr/bin/xdg-dbus-proxy is missing"},
      {"neither", tried(false, false, outcome::not_run, 0, ""), false, "/usr/bin/bwrap is missing"},
      {"never tried", tried(true, true, outcome::not_run, 0, ""), false,
       "bubblewrap was not tried"},
      {"a folder it binds is missing",
       tried(true, true, outcome::exited, 0, "",
             "the cache folder /x/y cannot be made: Not a directory"),
       false, "the cache folder /x/y cannot be made: Not a directory"},
      {"refused namespace",
       tried(true, true, outcome::exited, 1, "bwrap: No permissions to create a new namespace"),
       false,
       "bubblewrap cannot make its namespaces here (exit status 1): bwrap: No permissions to "
       "create a new namespace"},
      {"silent failure", tried(true, true, outcome::exited, 1, ""), false,
       "bubblewrap cannot make its namespaces here (exit status 1)"},
      {"killed by a seccomp filter", tried(true, true, outcome::killed, 31, ""), false,
       "bubblewrap was ended by signal 31"},
      {"cannot start",
       tried(true, true, outcome::could_not_run, 0,
             "Failed to execute child process: Permission denied"),
       false,
       "bubblewrap could not be started: Failed to execute child process: Permission denied"},
      // Its words stay one line whatever it wrote: controls become spaces, the end is trimmed.
      {"words on one line", tried(true, true, outcome::exited, 1, "bwrap:\tno\r\x1b[31m  \n"),
       false, "bubblewrap cannot make its namespaces here (exit status 1): bwrap: no  [31m"},
  };
  for (const auto& r : rows) {
    const auto verdict = judge_sandbox(r.trial);
    EXPECT_EQ(verdict.enabled, r.enabled) << r.name;
    EXPECT_EQ(verdict.reason, r.reason) << r.name;
  }
}

TEST(sandbox, long_words_are_cut) {
  // The bound of 300 below is for the whole reason, fixed words included, so 5000 characters
  // cannot pass uncut.
  const sandbox_trial trial = tried(true, true, outcome::exited, 1, std::string(5000, 'x'));
  const auto verdict = judge_sandbox(trial);
  EXPECT_FALSE(verdict.enabled);
  EXPECT_LT(verdict.reason.size(), 300U);
}

TEST(sandbox, one_line_on_standard_error) {
  // The line brings its own newline, so it can be written out as it is.
  const auto line = sandbox_off_line("Velkarithe", {false, "/usr/bin/bwrap is missing"});
  EXPECT_EQ(line,
            "Velkarithe: the web engine runs without its sandbox: /usr/bin/bwrap is missing\n");
}

}  // namespace
