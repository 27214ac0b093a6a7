// The WebView2 page policy against fake runtime objects: the events a runtime raises (permission
// requests from every kind of frame, external schemes, context menus) and what the policy answers,
// the view's settings after start, and a runtime too old for some of the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/win32/webview2/com.h"
#include "shell/win32/webview2/permissions.h"
#include "webview2_fakes.h"

namespace {

using velk::fake::object;
using velk::fake::ptr;
using velk::fake::task_copy;
using velk::shell::win32::page_policy;

// The pointer adopts the raw object instead of sharing it: nobody else holds the new object, while
// share is for a pointer that already has an owner, such as a handler passed in by a caller.
template <typename T>
ptr<T> make() {
  return ptr<T>::adopt(new T());
}

// Records the two settings the tests check. Nothing is applied; a put only stores the value, which
// the test reads back through the view's the_settings.
class settings final
    : public object<velk::fake::stub_ICoreWebView2Settings, ICoreWebView2Settings> {
 public:
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
    dev_tools = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override {
    status_bar = value != FALSE;
    return S_OK;
  }
  // Empty until the setter runs, so a test can tell a setting that was never written from one
  // written as false.
  std::optional<bool> dev_tools;
  std::optional<bool> status_bar;
};

// A view of the newest runtime (ICoreWebView2_18), or of an old one (ICoreWebView2 alone).
template <typename... Interfaces>
class view_of final : public object<velk::fake::stub_ICoreWebView2_18, Interfaces...> {
 public:
  // COM's rule for an out pointer: the caller receives a reference of its own and releases it.
  // Without the AddRef that release would eat the reference the_settings holds, and the object
  // could die while the view still uses it.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    the_settings->AddRef();
    *out = the_settings.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override {
    // The view keeps its own reference to the handler, as the caller may drop its own right after
    // the call. Tests raise the event by calling Invoke on this member.
    on_permission = ptr<ICoreWebView2PermissionRequestedEventHandler>::share(handler);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
    // The right token adds 1 and a wrong one adds 100, so a single sum checks both how many
    // removals came and whether each used its own token. Three correct removals give 3; if one of
    // the three had a wrong token the sum would be 102.
    removed += token.value == 1 ? 1 : 100;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                 EventRegistrationToken* token) override {
    on_scheme = ptr<ICoreWebView2LaunchingExternalUriSchemeEventHandler>::share(handler);
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) override {
    removed += token.value == 2 ? 1 : 100;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    on_menu = ptr<ICoreWebView2ContextMenuRequestedEventHandler>::share(handler);
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override {
    removed += token.value == 3 ? 1 : 100;
    return S_OK;
  }

  ptr<settings> the_settings = make<settings>();
  ptr<ICoreWebView2PermissionRequestedEventHandler> on_permission;
  ptr<ICoreWebView2LaunchingExternalUriSchemeEventHandler> on_scheme;
  ptr<ICoreWebView2ContextMenuRequestedEventHandler> on_menu;
  // Sum over the three remove methods, whose tokens are 1 for permissions, 2 for external schemes
  // and 3 for context menus.
  int removed = 0;
};
using new_view = view_of<ICoreWebView2, ICoreWebView2_11, ICoreWebView2_18>;
using old_view = view_of<ICoreWebView2>;

// Counts completions in the permission_args that handed it out, through a plain pointer. Those
// args must therefore outlive the deferral; the tests keep them in a local or a vector until the
// counts are checked.
class deferral final
    : public object<velk::fake::stub_ICoreWebView2Deferral, ICoreWebView2Deferral> {
 public:
  HRESULT STDMETHODCALLTYPE Complete() override {
    // Counts and does not merely set a flag, so completing one deferral twice leaves completed
    // above taken and fails the equality checks.
    ++*completed;
    return S_OK;
  }
  int* completed = nullptr;
};

// One permission request, filled in by the test before Invoke and read back afterwards. It
// implements all three versions of the interface, so a policy that queries for a later one finds
// it.
class permission_args final
    : public object<velk::fake::stub_ICoreWebView2PermissionRequestedEventArgs3,
                    ICoreWebView2PermissionRequestedEventArgs,
                    ICoreWebView2PermissionRequestedEventArgs2,
                    ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  // Under the WebView2 contract the caller frees a returned string with CoTaskMemFree, so the
  // buffer of the member itself cannot be handed out.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  // Every request claims a user gesture, so a DENY expected by a test is a denial in spite of a
  // click.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
    *out = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  // The local pointer gives up its reference when the method returns; the extra AddRef is the
  // caller's, and keeps the deferral alive until the policy is done with it. The counter address
  // is set before the object leaves, as Complete writes through it unchecked.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    ++deferrals_taken;
    auto taken = make<deferral>();
    taken->completed = &deferrals_completed;
    *out = taken.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    saves_in_profile = value != FALSE;
    return S_OK;
  }

  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  // Starts as DEFAULT, so a request the policy leaves untouched reads as the engine's default,
  // which the autoplay row expects for frames outside the game.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  // Stays empty when the policy never calls the setter; the permission table tells that apart from
  // an explicit false.
  std::optional<bool> saves_in_profile;
  int deferrals_taken = 0;
  int deferrals_completed = 0;
};

class scheme_args final
    : public object<velk::fake::stub_ICoreWebView2LaunchingExternalUriSchemeEventArgs,
                    ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* out) override {
    *out = task_copy(origin);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = by_user ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value != FALSE;
    return S_OK;
  }
  std::wstring uri;
  std::wstring origin;
  bool by_user = false;
  // Starts as false, the launch going ahead, so a test sees true only when the handler really
  // called put_Cancel with a true value.
  bool cancelled = false;
};

class menu_entry final
    : public object<velk::fake::stub_ICoreWebView2ContextMenuItem, ICoreWebView2ContextMenuItem> {
 public:
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override {
    *out = task_copy(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  std::wstring name;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
};

// The live menu list: a removal changes the very vector the test reads after the event.
class menu_entries final : public object<velk::fake::stub_ICoreWebView2ContextMenuItemCollection,
                                         ICoreWebView2ContextMenuItemCollection> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** out) override {
    // The last valid index is size minus one, so an index equal to the size is refused as well.
    // The same check in RemoveValueAtIndex keeps erase from getting the end iterator.
    if (index >= items.size()) {
      return E_INVALIDARG;
    }
    *out = items[index].get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size()) {
      return E_INVALIDARG;
    }
    // Later entries move down by one. After removing index 1 from back, forward, reload, index 1
    // is reload, so a forward walk that removes and still advances would skip an entry.
    items.erase(items.begin() + index);
    return S_OK;
  }
  std::vector<ptr<menu_entry>> items;
};

class menu_args final : public object<velk::fake::stub_ICoreWebView2ContextMenuRequestedEventArgs,
                                      ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  // Hands out the collection itself, not a copy, so whatever the policy removes is gone from
  // entries when Invoke returns.
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    *out = entries.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  ptr<menu_entries> entries = make<menu_entries>();
  bool handled = false;
};

// The policy's handlers on a view, added as the web view adds them (each where the runtime has its
// event) and removed once.
class connection {
 public:
  // The permission handler holds the policy by reference, so the policy must live as long as
  // events can be raised on the view. The other two handlers are given page_policy members without
  // an instance.
  connection(ICoreWebView2* view, page_policy& policy) {
    using velk::shell::win32::com::event_handler;
    using velk::shell::win32::com::handler;
    using permission_handler = handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                       ICoreWebView2PermissionRequestedEventArgs*>;
    const auto shared = ptr<ICoreWebView2>::share(view);
    // One variable serves all three registrations. That works because each removal captures the
    // token by value before the next add overwrites it.
    EventRegistrationToken token{};
    const auto on_permission = permission_handler::make([&policy](ICoreWebView2*, auto* args) {
      policy.on_permission_requested(*args);
      return S_OK;
    });
    if (SUCCEEDED(shared->add_PermissionRequested(on_permission.get(), &token))) {
      // The removal also captures the view pointer, so the view stays alive until remove() has run
      // or the connection is gone.
      removals_.emplace_back([shared, token] { shared->remove_PermissionRequested(token); });
    }
    // The cast yields null on a view that does not offer the interface, so old_view skips this
    // block and the one for context menus, and gets one removal instead of three.
    const auto view18 = shared.as<ICoreWebView2_18>();
    // The handler is a temporary that lives until the whole condition has been evaluated. That is
    // long enough, as the view takes its own reference during the call.
    if (view18 &&
        SUCCEEDED(view18->add_LaunchingExternalUriScheme(
            event_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2>(
                &page_policy::on_external_scheme)
                .get(),
            &token))) {
      removals_.emplace_back([view18, token] { view18->remove_LaunchingExternalUriScheme(token); });
    }
    const auto view11 = shared.as<ICoreWebView2_11>();
    if (view11 && SUCCEEDED(view11->add_ContextMenuRequested(
                      event_handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2>(
                          &page_policy::on_context_menu)
                          .get(),
                      &token))) {
      removals_.emplace_back([view11, token] { view11->remove_ContextMenuRequested(token); });
    }
  }
  // The list is emptied before the first removal runs, so a second call finds nothing to do and no
  // token is removed twice.
  void remove() {
    for (const auto& removal : std::exchange(removals_, {})) {
      removal();
    }
  }

 private:
  std::vector<std::function<void()>> removals_;
};

// The port belongs to the origin: a page on the same host at port 47832 is a stranger to the game.
velk::url::origin game() {
  return velk::url::parse("http://127.0.0.1:47831")->origin();
}

constexpr auto ALLOW = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
constexpr auto DENY = COREWEBVIEW2_PERMISSION_STATE_DENY;
// The program's own question, answered here with Allow: once per device, then for the whole run.
constexpr auto PROMPT = COREWEBVIEW2_PERMISSION_STATE_ALLOW;

// Sends 14 kinds from 6 requesters, 84 requests in all, through one policy. Using a single policy
// matters: the answer for a device given to the first game frame has to serve the second without
// another question.
TEST(webview2_page_policy, permission_requests_of_every_kind_from_every_frame) {
  auto view = make<new_view>();
  page_policy policy;
  policy.attach(view.get(), game());
  connection connected(view.get(), policy);
  std::vector<velk::shell::capture_devices> asked;
  policy.set_question([&asked](HWND /*owner*/, velk::shell::capture_devices devices) {
    asked.push_back(devices);
    return true;
  });
  ASSERT_TRUE(view->on_permission);
  struct kind_row {
    COREWEBVIEW2_PERMISSION_KIND kind;
    COREWEBVIEW2_PERMISSION_STATE game;
    // Only the autoplay row overrides this; for every other kind a requester outside the game is
    // expected to be denied.
    COREWEBVIEW2_PERMISSION_STATE others = DENY;  // every other requester
  };
  const kind_row kinds[] = {
      {COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, PROMPT},
      {COREWEBVIEW2_PERMISSION_KIND_CAMERA, PROMPT},
      {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, ALLOW},
      {COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE, DENY},
      // Sound without a click; other frames get the engine's default.
      {COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, ALLOW, COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
      {COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, DENY},
      {COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT, DENY},
      {static_cast<COREWEBVIEW2_PERMISSION_KIND>(13), DENY},  // a kind of a later runtime
  };
  struct requester {
    const wchar_t* uri;
    bool is_game;
  };
  const requester requesters[] = {
      {L"http://127.0.0.1:47831/game/lobby", true},        // the game's main frame
      {L"http://127.0.0.1:47831/frame/chat", true},        // a game subframe
      {L"http://velkarithe.localhost/index.html", false},  // the start page
      {L"https://ads.example/frame", false},               // a foreign frame
      {L"http://127.0.0.1:47832/", false},                 // the game's host, another port
      {L"not an address", false},
  };
  for (const auto& k : kinds) {
    for (const auto& r : requesters) {
      auto args = make<permission_args>();
      args->uri = r.uri;
      args->kind = k.kind;
      view->on_permission->Invoke(view.get(), args.get());
      // A question is asked from the loop, not inside the engine's handler.
      MSG message{};
      // The deferral counts are tested first, because GetMessageW blocks until a message comes: a
      // request answered at once would otherwise hang the test. A quit message or an error ends
      // the loop, and the checks below then report the open deferral.
      while (args->deferrals_completed < args->deferrals_taken &&
             GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
      }
      const auto expected = r.is_game ? k.game : k.others;
      EXPECT_EQ(args->state, expected) << "kind " << k.kind << " from " << r.uri;
      EXPECT_EQ(args->deferrals_taken, args->deferrals_completed) << "a deferral left open";
      // An explicit allow or deny must come with saving switched off, so the engine's profile does
      // not remember it. Where the default is expected, the policy must not have touched the
      // setting at all.
      EXPECT_EQ(args->saves_in_profile, expected == COREWEBVIEW2_PERMISSION_STATE_DEFAULT
                                            ? std::nullopt
                                            : std::optional(false))
          << "kind " << k.kind;
    }
  }
  // Two game frames asked for each device, yet there is one question per device, in the table's
  // order. They are not merged, as each request is pumped to its end before the next is raised.
  EXPECT_EQ(asked, (std::vector{velk::shell::capture_devices::microphone,
                                velk::shell::capture_devices::camera}));
  connected.remove();
  policy.detach();
  EXPECT_EQ(view->removed, 3);
}

// A page's one call for the camera and the microphone raises two requests, the second before the
// first is asked: one question for both, whose answer both get; a request that comes while the
// dialog is open takes its answer. Every deferral completes.
TEST(webview2_page_policy, camera_and_microphone_together_ask_once) {
  // Each answer gets a fresh view and policy, since an answer given once would be reused for the
  // rest of the run.
  for (const bool answer : {true, false}) {
    auto view = make<new_view>();
    page_policy policy;
    policy.attach(view.get(), game());
    connection connected(view.get(), policy);
    std::vector<ptr<permission_args>> requests;
    const auto request = [&](COREWEBVIEW2_PERMISSION_KIND kind) {
      auto args = make<permission_args>();
      args->uri = L"http://127.0.0.1:47831/game/voice";
      args->kind = kind;
      view->on_permission->Invoke(view.get(), args.get());
      // Added after Invoke, so the list holds requests whose handler has returned. The call from
      // inside the question is fine too: it runs within DispatchMessageW, when open() is not
      // walking the vector.
      requests.push_back(args);
    };
    std::vector<velk::shell::capture_devices> asked;
    policy.set_question([&](HWND /*owner*/, velk::shell::capture_devices devices) {
      asked.push_back(devices);
      request(COREWEBVIEW2_PERMISSION_KIND_CAMERA);  // the page asks again meanwhile
      return answer;
    });
    request(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
    request(COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    const auto open = [&requests] {
      return std::any_of(requests.begin(), requests.end(),
                         [](const auto& r) { return r->deferrals_completed < r->deferrals_taken; });
    };
    MSG message{};
    // Checked again after each message, so the loop ends as soon as all the requests are closed,
    // including the one added while the question was open.
    while (open() && GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
    EXPECT_EQ(asked, std::vector{velk::shell::capture_devices::camera_and_microphone});
    // Two requests before the question and one from inside it. A second question would have added
    // a fourth.
    ASSERT_EQ(requests.size(), 3U);
    for (const auto& r : requests) {
      EXPECT_EQ(r->state, answer ? ALLOW : DENY) << "kind " << r->kind;
      EXPECT_EQ(r->deferrals_taken, r->deferrals_completed) << "a deferral left open";
    }
    connected.remove();
  }
}

// A request waiting for its question when the view goes is answered no, and its deferral
// completes.
TEST(webview2_page_policy, a_waiting_request_is_answered_when_the_view_goes) {
  auto view = make<new_view>();
  page_policy policy;
  policy.attach(view.get(), game());
  connection connected(view.get(), policy);
  auto args = make<permission_args>();
  args->uri = L"http://127.0.0.1:47831/game/voice";
  args->kind = COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  // No messages are pumped in this test, so the request is still waiting, its deferral taken but
  // not completed, when the view goes.
  view->on_permission->Invoke(view.get(), args.get());
  EXPECT_EQ(args->deferrals_taken, 1);
  connected.remove();
  policy.detach();
  EXPECT_EQ(args->state, DENY);
  EXPECT_EQ(args->deferrals_completed, 1);
}

TEST(webview2_page_policy, no_frame_launches_an_external_scheme) {
  auto view = make<new_view>();
  page_policy policy;
  policy.attach(view.get(), game());
  connection connected(view.get(), policy);
  ASSERT_TRUE(view->on_scheme);
  struct row {
    const wchar_t* uri;
    const wchar_t* origin;
    bool by_user;
  };
  // The rows vary scheme, origin and user gesture, and include the velkarithe scheme and an empty
  // origin, to show that none of these lets a launch through.
  const row rows[] = {
      {L"mailto:someone@example.com", L"http://127.0.0.1:47831", true},
      {L"ms-settings:privacy", L"http://127.0.0.1:47831", false},
      {L"velkarithe://auth?code=ad", L"https://ads.example", true},
      {L"velkarithe://auth?code=ad", L"https://ads.example", false},
      {L"steam://run/1", L"http://velkarithe.localhost", true},
      {L"mailto:x@example.com", L"", false},
  };
  for (const auto& r : rows) {
    auto args = make<scheme_args>();
    args->uri = r.uri;
    args->origin = r.origin;
    args->by_user = r.by_user;
    view->on_scheme->Invoke(view.get(), args.get());
    EXPECT_TRUE(args->cancelled) << r.uri << " from " << r.origin;
  }
}

// Builds the event from pairs of name and separator flag. Separators carry a name as well, which
// lets the expected lists mention them like any other entry.
ptr<menu_args> menu_of(const std::vector<std::pair<std::wstring, bool>>& items) {
  auto args = make<menu_args>();
  for (const auto& [name, separator] : items) {
    auto entry = make<menu_entry>();
    entry->name = name;
    if (separator) {
      entry->kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
    }
    args->entries->items.push_back(entry);
  }
  return args;
}

TEST(webview2_page_policy, context_menu_keeps_the_small_menu) {
  auto view = make<new_view>();
  page_policy policy;
  policy.attach(view.get(), game());
  connection connected(view.get(), policy);
  ASSERT_TRUE(view->on_menu);
  const std::pair<std::wstring, bool> sep{L"separator", true};
  struct row {
    const char* what;
    std::vector<std::pair<std::wstring, bool>> items;
    // What must remain, in order. The text field goes from 15 entries to 7: the dropped emoji,
    // undo and redo leave three separators in a row, which become one, and the last separator goes
    // along with inspectElement.
    std::vector<std::wstring> kept;
  };
  // As the engine lists them: its English labels in lower camel case.
  const row rows[] = {
      {"empty space",
       {{L"back", false},
        {L"forward", false},
        {L"reload", false},
        sep,
        {L"saveAs", false},
        {L"print", false},
        sep,
        {L"inspectElement", false}},
       {}},
      {"a text field",
       {{L"spellCheck", false},
        {L"spellCheck", false},
        sep,
        {L"emoji", false},
        sep,
        {L"undo", false},
        {L"redo", false},
        sep,
        {L"cut", false},
        {L"copy", false},
        {L"paste", false},
        {L"pasteAsPlainText", false},
        {L"selectAll", false},
        sep,
        {L"inspectElement", false}},
       {L"spellCheck", L"spellCheck", L"separator", L"cut", L"copy", L"paste", L"selectAll"}},
      {"a link",
       {{L"openLinkInNewWindow", false},
        {L"openLinkInNewTab", false},
        {L"saveLinkAs", false},
        {L"copyLinkLocation", false},
        sep,
        {L"inspectElement", false}},
       {L"copyLinkLocation"}},
      {"an image",
       {{L"openImageInNewWindow", false},
        {L"saveImageAs", false},
        {L"copyImage", false},
        {L"copyImageLocation", false},
        sep,
        {L"inspectElement", false}},
       {}},
      {"a selection",
       {{L"copy", false},
        {L"searchWebFor", false},
        sep,
        {L"print", false},
        sep,
        {L"inspectElement", false}},
       {L"copy"}},
  };
  for (const auto& r : rows) {
    auto args = menu_of(r.items);
    view->on_menu->Invoke(view.get(), args.get());
    std::vector<std::wstring> left;
    for (const auto& item : args->entries->items) {
      left.push_back(item->name);
    }
    EXPECT_EQ(left, r.kept) << r.what;
    // Handled must be true exactly when the list ends up empty, as for the empty space and the
    // image; with even one entry left it must stay false so that the menu opens.
    EXPECT_EQ(args->handled, r.kept.empty()) << r.what << ": no menu opens when nothing is left";
  }
}

// No connection is made here: attach alone has to write the settings.
TEST(webview2_page_policy, settings_after_start) {
  auto view = make<new_view>();
  page_policy policy;
  policy.attach(view.get(), game());
#ifdef NDEBUG
  // NDEBUG is read when this test is compiled, so the test and the policy must be built in the
  // same configuration for the expectation to match.
  EXPECT_EQ(view->the_settings->dev_tools, std::optional(false)) << "a release build";
#else
  EXPECT_EQ(view->the_settings->dev_tools, std::optional(true)) << "a debug build";
#endif
  EXPECT_EQ(view->the_settings->status_bar, std::optional(false));
}

// A runtime without the newer events: the permission table still holds, the rest is left out.
TEST(webview2_page_policy, an_older_runtime_fails_soft) {
  auto view = make<old_view>();
  page_policy policy;
  policy.attach(view.get(), game());
  connection connected(view.get(), policy);
  EXPECT_TRUE(view->on_permission);
  EXPECT_FALSE(view->on_scheme);
  EXPECT_FALSE(view->on_menu);
  EXPECT_EQ(view->the_settings->status_bar, std::optional(false));
  connected.remove();
  policy.detach();
  // Just the permission handler was registered, so one removal with token 1 is the full count.
  EXPECT_EQ(view->removed, 1);
  connected.remove();
  policy.detach();  // twice is once
  EXPECT_EQ(view->removed, 1);
}

}  // namespace
