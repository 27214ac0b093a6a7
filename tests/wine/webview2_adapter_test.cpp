// The WebView2 adapter, driven by fake runtime objects that implement the SDK's interfaces:
// what the adapter asks of the runtime, and its answers to the runtime's events, are what a real
// runtime would receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets.h"
#include "main/bridge_script.h"
#include "main/main_window.h"
#include "main/navigation_filter.h"
#include "platform/windows/win32_text.h"
#include "shell/command_channel.h"
#include "shell/win32/webview2/adapter.h"
#include "shell/win32/webview2/command_channel.h"
#include "shell/win32/webview2/page_scripts.h"
#include "url/url.h"
#include "velk/manifest_config.h"
#include "webview2_fakes.h"

namespace velk::shell::win32 {
namespace {

namespace program = ::velk::app;

using platform::from_wide;
using platform::to_wide;

// The text top_frame_only puts before a script. WebView2 runs scripts registered for document
// creation in subframes too, and window equals window.top only in the outermost frame, so a
// subframe skips the body.
constexpr std::wstring_view GUARD_OPEN = L"if (window === window.top) {\n";
constexpr std::wstring_view GUARD_CLOSE = L"\n}\n";
// Handed over in options() and expected back unchanged as the environment's user data folder.
constexpr std::wstring_view DATA_FOLDER = L"C:\\users\\player\\AppData\\Local\\com.velkarithe.app";

// Nothing is put between the two parts, so callers bring the leading slash themselves.
std::string server(std::string_view path) {
  return std::string(config::SERVER) + std::string(path);
}
std::wstring wserver(std::string_view path) {
  return to_wide(server(path));
}

// The window's side, as the Win32 shell wires it: the address parsed, the navigation filter judges
// it and its opener address is recorded; the local origin is answered from the asset table.
class adapter_test : public ::testing::Test {
 protected:
  // The fake runtime is shared by the tests, so what one test left behind is cleared before the
  // next builds its engine. The version is set after the reset so that the reset cannot undo it.
  void SetUp() override {
    runtime().reset();
    runtime().version = L"140.0.3485.54";
    engine_ = make_webview2_engine(fake::loader());
  }
  // The callbacks hold this and write to the vectors declared below view_. Members are destroyed
  // in reverse order, so without this step the vectors would be gone while the view still exists.
  void TearDown() override { view_.reset(); }

  static fake::runtime& runtime() { return fake::the_runtime(); }

  // The user agent and the background come from the program's own window description, so the tests
  // see the values the program really uses; the rest is fixed here.
  view_options options() {
    const window_options described = program::describe_main_window();
    view_options out;
    out.user_agent = described.user_agent;
    out.background = described.webview_background;
    out.data_folder = std::wstring(DATA_FOLDER);
    // The opener page script and the bridge are two of the four scripts the bridge test counts;
    // the entry point and the press script come from the engine itself.
    out.opener_page_script = true;
    out.main_frame_scripts.push_back(bridge());
    return out;
  }

  static std::string bridge() {
    return *program::bridge_script(config::SERVER, program::SENTINEL_HOST);
  }

  // Most callbacks append to a vector of the fixture, so a test can read afterwards what reached
  // the window and in which order.
  view_callbacks callbacks() {
    view_callbacks out;
    out.navigation_starting = [this](std::string_view address) {
      // Recorded before parsing, so judged_ also holds addresses that are cancelled because they
      // do not parse.
      judged_.emplace_back(address);
      const auto parsed = url::parse(address);
      if (!parsed) {
        return navigation_decision::cancel;
      }
      const navigation_verdict verdict = filter_.judge(*parsed);
      if (verdict.open) {
        opened_.push_back(*verdict.open);
      }
      return verdict.decision;
    };
    out.serve_local = [](std::string_view target) { return assets::serve(target); };
    out.open_in_browser = [this](std::string_view address) { opened_.emplace_back(address); };
    out.fullscreen_changed = [this](bool on) { fullscreen_.push_back(on); };
    out.process_ended = [this](process_ending ending) { endings_.push_back(ending); };
    // One text per completion: the address and "loaded", or the address and the number of the web
    // error status, as in "/down 12" after the server's address.
    out.navigation_completed = [this](std::string_view address, bool loaded,
                                      const shell::webview2_load_failure& failure) {
      completed_.push_back(std::string(address) +
                           (loaded ? " loaded" : " " + std::to_string(failure.web_error_status)));
    };
    return out;
  }

  // A view whose creation has completed.
  fake::webview& ready_view() {
    // create() leaves the view starting. The fake finishes the environment and the controller only
    // when complete_creation() is called, so tests that need to act in between call the two steps
    // themselves.
    create();
    runtime().complete_creation();
    return runtime().view();
  }

  // Returns nothing because ASSERT_TRUE leaves the function with a plain return, which a function
  // with a result does not allow.
  void create() {
    auto made = engine_->create_view(nullptr, options(), callbacks());
    ASSERT_TRUE(made) << made.error_message();
    view_ = std::move(*made);
  }

  // Declared before view_, so the engine is destroyed after the view it made.
  std::unique_ptr<web_engine> engine_;
  std::unique_ptr<web_view> view_;
  // The program's real filter, not a fake, so the navigation tests cover the adapter and the
  // filter together.
  program::navigation_filter filter_{*url::parse(config::SERVER)};
  std::vector<std::string> judged_;
  // Filled from two sides: by a filter verdict that carries an address, and by open_in_browser
  // when the page asks for a new window.
  std::vector<std::string> opened_;
  std::vector<bool> fullscreen_;
  std::vector<process_ending> endings_;
  std::vector<std::string> completed_;
};

// ---- the runtime and the environment ----

TEST_F(adapter_test, runtime_version_is_the_installed_runtime) {
  EXPECT_EQ(engine_->runtime_version(), std::optional<std::string>("140.0.3485.54"));
  EXPECT_FALSE(runtime().version_query_had_folder);  // no runtime folder of our own
}

TEST_F(adapter_test, no_runtime_gives_no_version) {
  runtime().version.reset();
  EXPECT_EQ(engine_->runtime_version(), std::nullopt);
  // A version query that succeeds with no text counts as no runtime, the same as one that finds
  // none.
  runtime().version = L"";
  EXPECT_EQ(engine_->runtime_version(), std::nullopt);
}

TEST_F(adapter_test, environment_uses_the_data_folder_and_nothing_else) {
  // Creation is not completed here: the environment is asked for within create_view(), and what
  // was asked is all this test reads.
  create();
  EXPECT_EQ(runtime().environments_asked, 1);
  EXPECT_EQ(runtime().user_data_folder, std::wstring(DATA_FOLDER));
  EXPECT_FALSE(runtime().environment_had_runtime_folder);
  EXPECT_FALSE(runtime().environment_had_options);  // no browser arguments
  // The background comes through the API; the process environment is left as it was.
  EXPECT_EQ(GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr, 0), 0U);
  // With no buffer the call returns the size it would need, and 0 when the variable does not
  // exist. WebView2 reads both variables by itself, so setting one would change the engine behind
  // the API's back.
  EXPECT_EQ(GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr, 0), 0U);
}

TEST_F(adapter_test, settings_user_agent_and_background_before_the_first_page) {
  fake::webview& view = ready_view();
  ASSERT_TRUE(view_->navigate("http://velkarithe.localhost/index.html"));
  fake::controller& controller = runtime().the_controller();
  ASSERT_TRUE(controller.background);
  // Full alpha makes the colour opaque; 0F, 12 and 18 are the red, green and blue that
  // describe_main_window() gives for the webview's background.
  EXPECT_EQ(controller.background->A, 0xFF);
  EXPECT_EQ(controller.background->R, 0x0F);
  EXPECT_EQ(controller.background->G, 0x12);
  EXPECT_EQ(controller.background->B, 0x18);
  EXPECT_EQ(view.the_settings->user_agent, to_wide(program::USER_AGENT));
  // The check above follows the program's constant wherever it goes; the fixed length makes a
  // change of the constant itself show, so an edit that alters its length must alter this number.
  EXPECT_EQ(view.the_settings->user_agent->size(), 142U);
  // The background is the very first thing set; the page comes after the scripts.
  const auto& journal = runtime().journal;
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front(), "background");
  // A step absent from the journal gets the journal's size as its position, so a missing
  // "user-agent" or "script" cannot come out as earlier than "navigate".
  const auto first = [&](const char* what) {
    return std::find(journal.begin(), journal.end(), what) - journal.begin();
  };
  EXPECT_LT(first("user-agent"), first("navigate"));
  EXPECT_LT(first("script"), first("navigate"));
  EXPECT_TRUE(controller.visible);
}

// ---- the initialization scripts ----

TEST_F(adapter_test, bridge_script_registered_once_and_only_for_the_top_frame) {
  fake::webview& view = ready_view();
  const std::wstring bridge_text = to_wide(bridge());
  int bridge_count = 0;
  // The guard is required of each registered script, not only of the bridge: the entry point
  // carries the channel key, which a subframe must not get.
  for (const std::wstring& script : view.scripts) {
    EXPECT_TRUE(script.starts_with(GUARD_OPEN)) << from_wide(script);
    EXPECT_TRUE(script.ends_with(GUARD_CLOSE)) << from_wide(script);
    if (script.find(bridge_text) != std::wstring::npos) {
      ++bridge_count;
      // Equality, after the search above, shows that the bridge is registered alone: guard, bridge
      // text, guard, with no other script joined to it.
      EXPECT_EQ(script, std::wstring(GUARD_OPEN) + bridge_text + std::wstring(GUARD_CLOSE));
    }
  }
  EXPECT_EQ(bridge_count, 1);
  // The channel's entry point first, the press script, then the opener page script that takes the
  // channel up, then the window's own.
  ASSERT_EQ(view.scripts.size(), 4U);
  EXPECT_NE(view.scripts[0].find(L"__velkarithe_invoke"), std::wstring::npos);
  EXPECT_EQ(view.scripts[1], to_wide(top_frame_only(press_script())));
  EXPECT_NE(view.scripts[2].find(to_wide(channel::opener_page_script())), std::wstring::npos);
}

// A suite name of its own, since GoogleTest does not let TEST and TEST_F share one. The wrapping
// is plain text work and needs no view.
TEST(top_frame_guard, wraps_the_script_so_a_subframe_skips_it) {
  const struct {
    std::string_view script;
    std::string_view expected;
  } rows[] = {
      {"(() => {})();", "if (window === window.top) {\n(() => {})();\n}\n"},
      // A trailing line comment cannot swallow the closing brace.
      {"f(); // links meant for a new tab",
       "if (window === window.top) {\nf(); // links meant for a new tab\n}\n"},
      {"", "if (window === window.top) {\n\n}\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(top_frame_only(row.script), row.expected);
  }
}

TEST_F(adapter_test, navigations_wait_for_the_scripts_and_keep_their_order) {
  create();
  // Asked before the engine exists: the first page, then a deep link's target.
  ASSERT_TRUE(view_->navigate("http://velkarithe.localhost/index.html"));
  ASSERT_TRUE(view_->navigate(server("/?code=1")));
  // Set before creation completes, because that is when the adapter registers its scripts. Holding
  // their completions keeps the view in the gap between an engine that exists and scripts that are
  // in force.
  runtime().view().hold_script_completions = true;
  runtime().complete_creation();
  fake::webview& view = runtime().view();
  EXPECT_TRUE(view.navigations.empty());  // scripts not yet in force
  view.complete_scripts();
  // Both waiting addresses are issued, oldest first, so the deep link's target is the page that
  // stays. Keeping only the latest would lose the first page, and the reverse order would end on
  // it.
  ASSERT_EQ(view.navigations.size(), 2U);
  EXPECT_EQ(view.navigations[0], L"http://velkarithe.localhost/index.html");
  EXPECT_EQ(view.navigations[1], wserver("/?code=1"));
  EXPECT_EQ(view.current, wserver("/?code=1"));
}

// ---- navigation-starting ----

TEST_F(adapter_test, navigation_starting_goes_through_the_filter) {
  fake::webview& view = ready_view();
  const struct {
    std::string address;
    bool allowed;
    std::vector<std::string> opened;
  } rows[] = {
      {"http://velkarithe.localhost/index.html", true, {}},
      {server("/"), true, {}},
      {server("/play?room=7#top"), true, {}},
      {"http://localhost:9000/x", true, {}},
      {"https://example.com/page?q=1", false, {"https://example.com/page?q=1"}},
      {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2Fa%3Fb%3D1",
       false,
       {"https://example.com/a?b=1"}},
      {"https://open.velkarithe.invalid/#mailto%3Ax%40example.com", false, {}},
      {"mailto:x@example.com", false, {}},
      {"velkarithe://auth?code=1", false, {}},
      {"data:text/html,hi", false, {}},
  };
  for (const auto& row : rows) {
    // The callbacks only append, so what an earlier row opened has to go before this row is
    // compared.
    opened_.clear();
    EXPECT_EQ(view.start_navigation(to_wide(row.address), false), row.allowed) << row.address;
    EXPECT_EQ(opened_, row.opened) << row.address;
  }
}

TEST_F(adapter_test, a_redirect_is_judged_again) {
  fake::webview& view = ready_view();
  // The second argument marks a redirect; this first navigation is an ordinary one and is allowed,
  // which must not carry over to where it leads.
  ASSERT_TRUE(view.start_navigation(wserver("/login"), false));
  // The game server answers with a redirect to another site: the runtime raises the event again.
  EXPECT_FALSE(view.start_navigation(L"https://accounts.example.com/signin?next=1", true));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://accounts.example.com/signin?next=1"});
  // The cancelled redirect leaves the page where it was, although its address has gone to the
  // browser.
  EXPECT_EQ(view.current, wserver("/login"));
  // A redirect back to the game server goes ahead.
  EXPECT_TRUE(view.start_navigation(wserver("/home"), true));
  // One judgement each for /login, the redirect away and the redirect to /home. A smaller count
  // would mean that a redirect passed on the strength of an earlier verdict.
  EXPECT_EQ(judged_.size(), 3U);
}

// ---- the local origin ----

TEST_F(adapter_test, local_origin_is_served_from_the_asset_table) {
  fake::webview& view = ready_view();
  // One pattern covers the whole origin; the requests that match it are then told apart by path in
  // the asset table.
  ASSERT_EQ(view.filters.size(), 1U);
  EXPECT_EQ(view.filters[0].uri, L"http://velkarithe.localhost/*");
  EXPECT_EQ(view.filters[0].context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EXPECT_EQ(view.filters[0].kinds, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);

  // The expected bytes come from the same table the adapter serves from, so changing an asset does
  // not break the test.
  const auto index = assets::lookup("/index.html");
  const auto script = assets::lookup("/start.js");
  const auto icon = assets::lookup("/icon.png");
  // The rows below dereference all three, so the test has to stop here if one is missing.
  ASSERT_TRUE(index && script && icon);
  // /missing and the path with encoded dots get the index page with status 200, not a 404, so no
  // path reaches the disk or fails. "/start.js?v=2" gives the script, so the query plays no part
  // in finding the asset.
  const struct {
    std::wstring uri;
    std::wstring content_type;
    const std::vector<std::uint8_t>* body;
  } rows[] = {
      {L"http://velkarithe.localhost/missing", L"text/html", &*index},
      {L"http://velkarithe.localhost/", L"text/html", &*index},
      {L"http://velkarithe.localhost/index.html", L"text/html", &*index},
      {L"http://velkarithe.localhost/Index.html", L"text/html", &*index},
      {L"http://velkarithe.localhost/start.js?v=2", L"text/javascript", &*script},
      {L"http://velkarithe.localhost/icon.png", L"image/png", &*icon},
      {L"http://velkarithe.localhost/%2e%2e/%2e%2e/windows/win.ini", L"text/html", &*index},
  };
  for (const auto& row : rows) {
    const auto answer = view.request(row.uri);
    ASSERT_TRUE(answer) << from_wide(row.uri);
    EXPECT_EQ(answer->status, 200) << from_wide(row.uri);
    EXPECT_EQ(answer->reason, L"OK");
    // Compared as a whole: the content type is the only header the answer carries.
    EXPECT_EQ(answer->headers, L"Content-Type: " + row.content_type) << from_wide(row.uri);
    EXPECT_TRUE(answer->had_content);
    EXPECT_EQ(answer->body, *row.body) << from_wide(row.uri);
  }
}

TEST_F(adapter_test, other_requests_are_left_to_the_network) {
  fake::webview& view = ready_view();
  // The origin has to match in full. Port 8080 makes another origin, and the last host merely
  // begins with the local name.
  for (const wchar_t* uri : {L"https://example.com/", L"http://velkarithe.localhost:8080/x",
                             L"http://velkarithe.localhost.example.com/"}) {
    // No answer means the adapter set no response, and the runtime then fetches the address
    // itself.
    EXPECT_FALSE(view.request(uri)) << from_wide(uri);
  }
}

TEST_F(adapter_test, frames_requests_for_the_local_origin_are_answered_too) {
  const auto index = assets::lookup("/index.html");
  ASSERT_TRUE(index);
  for (const bool newer_runtime : {true, false}) {
    // The filters are counted for one view, so the second pass has to begin with an empty runtime.
    runtime().reset();
    runtime().version = L"140.0.3485.54";
    // Set before the view is made, because the adapter chooses between the newer and the older
    // call when it registers its filter.
    runtime().view().has_source_kinds = newer_runtime;
    fake::webview& view = ready_view();
    ASSERT_EQ(view.filters.size(), 1U);
    // An older runtime has only the older call, which it applies to frames as well.
    EXPECT_EQ(view.filters[0].kinds.has_value(), newer_runtime);
    if (newer_runtime) {
      // The last argument makes this a frame's request, which is the case the source kinds in the
      // filter are there for.
      const auto answer = view.request(L"http://velkarithe.localhost/index.html", true);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->body, *index);
    }
  }
}

TEST_F(adapter_test, a_response_that_cannot_be_made_is_a_500_never_the_network) {
  fake::webview& view = ready_view();
  // Set once the view is up, so only the answer is affected. The failure hits responses that have
  // a body; the 500 is made without one and so still succeeds.
  runtime().the_environment->fail_content_responses = true;
  const auto answer = view.request(L"http://velkarithe.localhost/index.html");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(answer->reason, L"Internal Server Error");
  EXPECT_FALSE(answer->had_content);
}

TEST_F(adapter_test, a_view_without_its_navigation_handler_fails) {
  create();
  // Set before creation completes, since the handler is added then. E_ACCESSDENIED is 0x80070005,
  // the number the failure text has to show.
  runtime().view().navigation_handler_result = E_ACCESSDENIED;
  runtime().complete_creation();
  // Without this handler no address would reach the filter, so the view has to fail as a whole and
  // not open pages unjudged.
  EXPECT_EQ(view_->status(), view_status::failed);
  EXPECT_EQ(view_->failure(), "the navigation handler could not be added (HRESULT 0x80070005)");
  EXPECT_TRUE(runtime().view().navigations.empty());
}

// ---- focus, visibility, moves ----

TEST_F(adapter_test, focus_visibility_and_moves_reach_the_controller) {
  create();
  // Asked before the engine is ready: hidden at once when ready, and no focus into a hidden view.
  view_->set_visible(false);
  // Dropped, not kept for later: the count is still 0 once the engine is ready.
  view_->move_focus();
  runtime().complete_creation();
  fake::controller& controller = runtime().the_controller();
  EXPECT_FALSE(controller.visible);
  EXPECT_EQ(controller.focus_moves, 0);
  view_->set_visible(true);
  EXPECT_TRUE(controller.visible);
  view_->move_focus();
  // One move in all, so neither the request made while hidden nor becoming visible added one of
  // its own.
  EXPECT_EQ(controller.focus_moves, 1);
  // WebView2 does not notice by itself that its parent window moved, and some of its dialogs and
  // its accessibility support depend on being told.
  view_->parent_moved();
  EXPECT_EQ(controller.moves, 1);
  // A view made visible from the start takes the focus once it is ready.
  TearDown();
  // Done only after TearDown() has let go of the old view, so that closing it cannot touch the
  // state the new view starts from.
  runtime().reset();
  ready_view();
  EXPECT_TRUE(runtime().the_controller().visible);
  EXPECT_EQ(runtime().the_controller().focus_moves, 1);
}

// ---- the engine's processes ending ----

TEST_F(adapter_test, process_endings_reach_the_window_by_kind) {
  fake::webview& view = ready_view();
  // The two endings ask for different repairs: after page the view is still there and can be
  // reloaded, after engine the environment is gone too and the view has to be restarted.
  const struct {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    std::vector<process_ending> endings;
  } rows[] = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, {process_ending::page}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, {process_ending::engine}},
      // Recovered by the engine itself, or a page that may still come back: left alone.
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, {}},
  };
  for (const auto& row : rows) {
    endings_.clear();
    view.fail_process(row.kind);
    EXPECT_EQ(endings_, row.endings) << row.kind;
  }
}

TEST_F(adapter_test, reload_and_restart_bring_the_page_back) {
  fake::webview& first = ready_view();
  ASSERT_TRUE(view_->navigate(server("/play?room=7")));
  view_->reload();
  EXPECT_EQ(first.reloads, 1);
  EXPECT_EQ(first.current, wserver("/play?room=7"));

  // The engine's own process ended: a new environment and view, on the page last shown.
  first.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  // Creating the first view has already asked for an environment, so the restart is measured as
  // one more than this count.
  const int asked = runtime().environments_asked;
  view_->restart();
  // A restart goes through the same asynchronous creation as a new view, so the view is not ready
  // again until that completes.
  EXPECT_EQ(view_->status(), view_status::starting);
  EXPECT_EQ(runtime().environments_asked, asked + 1);
  // The fake uses the same webview object after the restart, so the old navigations are cleared to
  // leave only what the new view asks for: the address last shown, without the window asking
  // again.
  first.navigations.clear();
  runtime().complete_creation();
  EXPECT_EQ(view_->status(), view_status::ready);
  EXPECT_EQ(first.navigations, std::vector<std::wstring>{wserver("/play?room=7")});
}

TEST_F(adapter_test, completions_of_navigations_that_went_ahead_reach_the_window) {
  fake::webview& view = ready_view();
  // Decides how the fake ends each navigation: an error status makes it fail, no value makes it
  // load. CANNOT_CONNECT has the value 12, which is the number in the expected text.
  view.outcome = [](const std::wstring& uri) -> std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> {
    if (uri.ends_with(L"/down")) {
      return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    }
    return std::nullopt;
  };
  completed_.clear();
  view.start_navigation(wserver("/lobby"), false);
  view.start_navigation(wserver("/down"), false);
  view.start_navigation(L"https://example.com/", false);  // cancelled by the filter: not reported
  view_->show_page("<p>the shell's own</p>");             // neither judged nor reported
  EXPECT_EQ(completed_,
            (std::vector<std::string>{server("/lobby") + " loaded", server("/down") + " 12"}));
  EXPECT_EQ(view.shown_pages, std::vector<std::wstring>{L"<p>the shell's own</p>"});
  // The last address judged is still the one before show_page(), so the shell's own page never
  // went to the filter.
  EXPECT_EQ(judged_.back(), "https://example.com/");
}

// ---- the command channel ----

std::wstring request_text(std::string_view id, std::string_view key, std::string_view command) {
  // Four parts split by newlines: marker, id, key, command. Id 7 with the command greet gives
  // "velk-invoke\n7\n", the key, then "\ngreet". The command comes last and may hold newlines
  // itself, as one row below does.
  std::string text = "velk-invoke\n";
  text.append(id).append("\n").append(key).append("\n").append(command);
  return to_wide(text);
}

TEST_F(adapter_test, command_requests_are_refused_with_their_messages) {
  fake::webview& view = ready_view();
  // The key is written into the entry script, the first one registered, and the test reads it from
  // there just as the page's side gets it.
  const std::string key = fake::key_of(view.scripts.at(0));
  // Each key byte is written as two characters. An empty or short key would make the rows below
  // fail for the wrong reason, so the test stops here.
  ASSERT_EQ(key.size(), 2 * channel::KEY_BYTES);
  const std::wstring local_page = L"http://velkarithe.localhost/index.html";
  const std::wstring game_page = wserver("/play");
  // A name with "::" is "not allowed by ACL" even when its family does not exist, and a bare name
  // is "not found". The local page gets no more than the game page. Quotes and the newline in a
  // command come back escaped, so the answer stays valid JSON.
  const struct {
    std::wstring source;
    std::string command;
    std::string answer;
  } rows[] = {
      {local_page, "window::close",
       R"({"id":7,"ok":false,"message":"Command window::close not allowed by ACL"})"},
      {game_page, "webview::print",
       R"({"id":7,"ok":false,"message":"Command webview::print not allowed by ACL"})"},
      {game_page, "opener::open_url",
       R"({"id":7,"ok":false,"message":"Command opener::open_url not allowed by ACL"})"},
      {game_page, "nosuchfamily::x",
       R"({"id":7,"ok":false,"message":"Command nosuchfamily::x not allowed by ACL"})"},
      {game_page, "greet", R"({"id":7,"ok":false,"message":"Command greet not found"})"},
      {local_page, "say \"hi\"\n",
       R"({"id":7,"ok":false,"message":"Command say \"hi\"\u000a not found"})"},
      {game_page, "__channel_data", R"({"id":7,"ok":true})"},
  };
  for (const auto& row : rows) {
    const auto posted = view.post_from_page(row.source, request_text("7", key, row.command));
    // Exactly one answer per request, checked before the first is read.
    ASSERT_EQ(posted.size(), 1U) << row.command;
    EXPECT_EQ(from_wide(posted[0]), row.answer);
  }
  // The rows include opener::open_url; its refusal must also mean that no address reached the
  // browser.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(adapter_test, requests_without_the_key_or_malformed_get_no_channel) {
  fake::webview& view = ready_view();
  const std::string key = fake::key_of(view.scripts.at(0));
  // The id is used even though the key is not accepted, so the page can match the refusal to its
  // request.
  auto posted =
      view.post_from_page(L"http://velkarithe.localhost/", request_text("1", "", "window::close"));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(
      from_wide(posted[0]),
      R"({"id":1,"ok":false,"message":"Command refused: the channel key is missing or wrong"})");
  // A key of the right length with the wrong characters is answered like a missing one, and the
  // message does not tell the two apart.
  posted = view.post_from_page(L"http://velkarithe.localhost/",
                               request_text("1", std::string(key.size(), '0'), "window::close"));
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_NE(from_wide(posted[0]).find("channel key is missing or wrong"), std::string::npos);
  // Nothing comes back for what is not a request at all.
  for (const std::wstring& text :
       {std::wstring(L"hello"), std::wstring(L"velk-invoke\n"), request_text("x", key, "a"),
        request_text("01", key, "a"), request_text("1234567890123456", key, "a"),
        std::wstring(L"velk-invoke\n1\n") + to_wide(key)}) {
    // An id has to be a plain number: "x", the leading zero of "01" and a run of 16 digits are all
    // turned away, as is a text that ends after the key with no command part.
    EXPECT_TRUE(view.post_from_page(L"http://velkarithe.localhost/", text).empty())
        << from_wide(text);
  }
  EXPECT_TRUE(view.post_from_page(L"http://velkarithe.localhost/", std::nullopt).empty());
}

TEST(command_channel, the_page_decides_nothing_about_where_it_is) {
  // Local or remote comes from the engine's source address only; either way nothing is granted.
  const std::string key(64, 'a');
  const std::string request = "velk-invoke\n3\n" + key + "\nwindow::close";
  for (const char* source :
       {"http://velkarithe.localhost/", "https://example.com/", "", "garbage"}) {
    // A source that is empty or not an address is no error of its own; it gets the same refusal as
    // the others.
    EXPECT_EQ(answer_message(request, source, key),
              R"({"id":3,"ok":false,"message":"Command window::close not allowed by ACL"})");
  }
  // An empty run key refuses every request.
  EXPECT_NE(answer_message("velk-invoke\n3\n\nwindow::close", "https://example.com/", "")
                .find("channel key"),
            std::string::npos);
}

TEST_F(adapter_test, the_shell_route_is_used_when_it_has_one) {
  view_callbacks given = callbacks();
  std::vector<std::pair<std::string, std::string>> seen;
  // With this callback set, the text goes to the shell as it came, together with the engine's
  // source address, and the returned string is posted back. "ping" has neither marker nor key and
  // still arrives, so the built-in request format does not apply on this route.
  given.message = [&seen](std::string_view message, std::string_view source) {
    seen.emplace_back(message, source);
    return std::string("answer");
  };
  auto made = engine_->create_view(nullptr, options(), std::move(given));
  ASSERT_TRUE(made);
  view_ = std::move(*made);
  runtime().complete_creation();
  fake::webview& view = runtime().view();
  ASSERT_EQ(view.scripts.size(), 3U);  // no entry script of the engine's own: press, opener, bridge
  EXPECT_EQ(view.scripts[0].find(L"__velkarithe_invoke = "), std::wstring::npos);
  const auto posted = view.post_from_page(L"https://example.com/x", L"ping");
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].first, "ping");
  EXPECT_EQ(seen[0].second, "https://example.com/x");
  EXPECT_EQ(posted, std::vector<std::wstring>{L"answer"});
}

// ---- browser keys ----

// A blocked key's engine action is off for the press and the page still gets it; on a runtime
// without that switch it is handled, which keeps it from the page too. Others are the engine's.
TEST_F(adapter_test, browser_keys_answer_from_the_table) {
  ready_view();
  struct row {
    UINT key;
    bool ctrl;
    bool alt;
    bool newer_runtime;
    // The pair is handled, then browser_key_enabled. On an older runtime the second stays true
    // even for a blocked key, because there is no switch to turn off.
    fake::controller::key_outcome want;
  };
  // Windows reports AltGr as Ctrl and Alt together. Some keyboard layouts type characters that
  // way, so the block on Ctrl+P must not catch P with both keys down.
  const row rows[] = {
      {'P', true, false, true, {false, false}},     // print: blocked
      {VK_F7, false, false, true, {false, false}},  // caret browsing: blocked
      {'P', true, false, false, {true, true}},      // print, on an older runtime
      {VK_F5, false, false, true, {false, true}},   // reload: kept
      {VK_F5, false, false, false, {false, true}},  // reload, on an older runtime
      {'A', true, false, true, {false, true}},      // select all: the page's
      {'P', true, true, true, {false, true}},       // AltGr+P: the page's
  };
  for (const auto& r : rows) {
    // Changed between presses on one view, so the adapter has to look for the switch at each key
    // press and cannot settle it once at creation.
    runtime().the_controller().key_switch = r.newer_runtime;
    const auto got = runtime().the_controller().press_key(r.key, r.ctrl, false, r.alt);
    EXPECT_EQ(got.handled, r.want.handled) << r.key << " newer " << r.newer_runtime;
    EXPECT_EQ(got.browser_key_enabled, r.want.browser_key_enabled)
        << r.key << " newer " << r.newer_runtime;
  }
}

// ---- teardown ----

TEST_F(adapter_test, closing_the_view_removes_the_handlers_and_closes_the_controller) {
  fake::webview& view = ready_view();
  // Checked while the view is open, so that finding no handler after the close shows a removal and
  // not one that was never added.
  EXPECT_TRUE(runtime().the_controller().on_accelerator);
  view_.reset();
  // Counts the handlers taken off the webview; the accelerator handler belongs to the controller
  // and is checked separately. A handler added to the adapter has to be removed on close and
  // raises this number.
  EXPECT_EQ(view.removed_handlers, 8);
  EXPECT_FALSE(runtime().the_controller().on_accelerator);
  EXPECT_TRUE(runtime().the_controller().closed);
}

TEST_F(adapter_test, a_view_closed_while_starting_closes_the_late_controller) {
  create();
  view_.reset();
  // The completion arrives when the view object is already gone, so the adapter's completion
  // handlers must not rely on it being alive.
  runtime().complete_creation();
  EXPECT_TRUE(runtime().view().navigations.empty());
}

// ---- creation that fails, new windows, fullscreen ----

TEST_F(adapter_test, a_failed_creation_is_reported_with_its_cause) {
  // Each row gives the result of the two creation steps. The environment comes first and the
  // controller is made from it, so after a failed environment the second value does not matter.
  // ERROR_INVALID_STATE is 5023, hex 139F, which HRESULT_FROM_WIN32 turns into 0x8007139F.
  const struct {
    HRESULT environment;
    HRESULT controller;
    const char* failure;
  } rows[] = {
      {E_ACCESSDENIED, S_OK, "the WebView2 environment could not be created (HRESULT 0x80070005)"},
      // Not retried: the options do not match a browser process already running.
      {S_OK, HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
       "the WebView2 controller could not be created (HRESULT 0x8007139F)"},
  };
  for (const auto& row : rows) {
    runtime().reset();
    create();
    EXPECT_EQ(view_->status(), view_status::starting);
    runtime().complete_creation(row.environment, row.controller);
    EXPECT_EQ(view_->status(), view_status::failed);
    EXPECT_EQ(view_->failure(), row.failure);
    // A starting view keeps an address for later; a failed one has to refuse it, since it would
    // never be shown.
    EXPECT_FALSE(view_->navigate("http://velkarithe.localhost/index.html"));
  }
}

TEST_F(adapter_test, no_loader_means_no_runtime_and_no_view) {
  auto engine = make_webview2_engine(webview2_loader{});
  EXPECT_EQ(engine->runtime_version(), std::nullopt);
  // The missing loader shows at once as an error from create_view(), not later as a view whose
  // status turns to failed.
  EXPECT_FALSE(engine->create_view(nullptr, options(), callbacks()));
}

TEST_F(adapter_test, the_view_is_ready_once_its_scripts_are_in_force) {
  runtime().reset();
  create();
  // Unless hold_script_completions is set, the fake completes the scripts within this call, so the
  // view is ready when it returns.
  runtime().complete_creation();
  EXPECT_EQ(view_->status(), view_status::ready);
  EXPECT_TRUE(view_->failure().empty());
}

TEST_F(adapter_test, new_windows_are_never_made_and_only_clicked_web_links_open) {
  fake::webview& view = ready_view();
  // Only http and https addresses opened by a click are passed on, in parsed form: the space in
  // "/a b" becomes %20. The game server's own page goes to the browser too, not into the view.
  const struct {
    std::wstring uri;
    bool by_user;
    std::vector<std::string> opened;
  } rows[] = {
      {L"https://example.com/a b", true, {"https://example.com/a%20b"}},
      {L"http://example.com/", true, {"http://example.com/"}},
      {wserver("/play"), true, {server("/play")}},
      {L"https://example.com/", false, {}},  // no click: a script or a timer
      {L"mailto:x@example.com", true, {}},
      {L"javascript:alert(1)", true, {}},
      {L"velkarithe://auth?code=1", true, {}},
      {L"file:///C:/Windows/", true, {}},
      {L"not a url", true, {}},
  };
  for (const auto& row : rows) {
    opened_.clear();
    const auto outcome = view.request_new_window(row.uri, row.by_user);
    // Marking the request handled without giving a window is what keeps the runtime from opening
    // one itself, so both are required even for addresses that are dropped.
    EXPECT_TRUE(outcome.handled) << from_wide(row.uri);
    EXPECT_FALSE(outcome.window_given) << from_wide(row.uri);
    EXPECT_EQ(opened_, row.opened) << from_wide(row.uri);
  }
}

TEST_F(adapter_test, the_page_entering_and_leaving_fullscreen_reaches_the_window) {
  fake::webview& view = ready_view();
  view.set_fullscreen(true);
  view.set_fullscreen(false);
  // One report per change, in order, so the window can follow the page in both directions.
  EXPECT_EQ(fullscreen_, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace velk::shell::win32
