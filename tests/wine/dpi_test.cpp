// The process's DPI awareness: the best way the system has, falling back in order.
#include "shell/win32/dpi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::shell::win32 {
namespace {

struct system_answers {
  BOOL context = TRUE;
  HRESULT awareness = S_OK;
  BOOL aware = TRUE;
  std::vector<std::string> calls;
};
system_answers* answers = nullptr;

BOOL WINAPI set_context(DPI_AWARENESS_CONTEXT context) {
  // The call is logged before the answer is given, so a refused attempt shows up in the list too.
  answers->calls.emplace_back(context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ? "context v2"
                                                                                    : "context ?");
  return answers->context;
}
HRESULT WINAPI set_awareness(PROCESS_DPI_AWARENESS awareness) {
  answers->calls.emplace_back(awareness == PROCESS_PER_MONITOR_DPI_AWARE ? "awareness per-monitor"
                                                                         : "awareness ?");
  return answers->awareness;
}
BOOL WINAPI set_aware() {
  answers->calls.emplace_back("aware");
  return answers->aware;
}

// In the row "v2 refused", set_context returns FALSE, set_awareness then returns S_OK, and the
// result is per_monitor with two logged calls; set_aware is present but must stay untouched.
TEST(dpi_awareness, the_best_the_system_accepts) {
  const struct {
    const char* name;
    bool has_context, has_awareness, has_aware;
    system_answers given;
    dpi_awareness declared;
    std::vector<std::string> calls;
  } rows[] = {
      {"Windows 10 1703 and later",
       true,
       true,
       true,
       {},
       dpi_awareness::per_monitor_v2,
       {"context v2"}},
      // 1607 has the function but not v2.
      {"v2 refused",
       true,
       true,
       true,
       {FALSE, S_OK, TRUE, {}},
       dpi_awareness::per_monitor,
       {"context v2", "awareness per-monitor"}},
      {"Windows 8.1", false, true, true, {}, dpi_awareness::per_monitor, {"awareness per-monitor"}},
      {"Windows 7", false, false, true, {}, dpi_awareness::system, {"aware"}},
      {"every call refused",
       true,
       true,
       true,
       {FALSE, E_ACCESSDENIED, FALSE, {}},
       dpi_awareness::unaware,
       {"context v2", "awareness per-monitor", "aware"}},
      {"none of them", false, false, false, {}, dpi_awareness::unaware, {}},
  };
  for (const auto& row : rows) {
    system_answers given = row.given;
    answers = &given;
    dpi_functions functions;
    functions.set_context = row.has_context ? &set_context : nullptr;
    functions.set_awareness = row.has_awareness ? &set_awareness : nullptr;
    functions.set_aware = row.has_aware ? &set_aware : nullptr;
    EXPECT_EQ(declare_dpi_awareness(functions), row.declared) << row.name;
    // Comparing the whole list checks the order and also that nothing more is tried after the
    // first success.
    EXPECT_EQ(given.calls, row.calls) << row.name;
  }
  // The last copy went out of scope with the loop, so the pointer must not keep its address.
  answers = nullptr;
}

TEST(dpi_awareness, the_system_has_the_functions) {
  // Wine, like every Windows the program runs on, has at least the oldest of them.
  const dpi_functions found = system_dpi_functions();
  // Only the pointers are compared here; the test does not call the functions.
  EXPECT_NE(found.set_aware, nullptr);
  EXPECT_NE(found.set_context, nullptr);
}

}  // namespace
}  // namespace velk::shell::win32
