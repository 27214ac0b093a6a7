// Downloads in the GTK backend. WebKitGTK on its own saves every attachment, from any frame, with
// or without a user gesture, into the Downloads folder without asking. Here a download goes on only
// when the player started it in the game's own page (see may_offer_download), and then only to
// where the desktop's save dialog says; every other download is cancelled before anything is
// written, and nothing is shown. A finished or failed download says nothing more.
//
// What the engine tells, as measured with WebKitGTK 2.50: the navigation action that starts a
// download (decide-policy) says whether a user gesture started it, but not in which frame; the
// download's own request carries Sec-Fetch-Dest ("document" for the main frame, "iframe" for a
// subframe; none for <a download>) and a Referer naming the document that started it (none for
// blob: addresses).
#include "shell/downloads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/state.h"
#include "url/url.h"

namespace velk::shell::gtk {

struct download_watch {
  struct started_navigation {
    std::string address;
    bool user_gesture = false;
  };
  // The latest navigations of the window, newest last; a download looks up the one that started it.
  std::deque<started_navigation> recent_for_downloads;
};

namespace {

// Enough for every navigation between a click and the download it starts (a page's own frames
// navigate meanwhile); older ones no longer matter.
constexpr std::size_t RECENT_NAVIGATIONS = 64;

std::optional<std::string_view> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

detail::window_state* window_of(detail::app_state& app, WebKitWebView* view) {
  if (view == nullptr) {
    return nullptr;
  }
  const auto found = std::find_if(app.windows.begin(), app.windows.end(),
                                  [view](const auto& kept) { return kept->web_view == view; });
  return found != app.windows.end() ? found->get() : nullptr;
}

// Whether the navigation that fetches `address` was started by the user; each is used once.
bool started_by_user(download_watch& watch, std::string_view address) {
  const auto found =
      std::find_if(watch.recent_for_downloads.rbegin(), watch.recent_for_downloads.rend(),
                   [address](const auto& kept) { return kept.address == address; });
  if (found == watch.recent_for_downloads.rend()) {
    return false;
  }
  const bool gesture = found->user_gesture;
  watch.recent_for_downloads.erase(std::next(found).base());
  return gesture;
}

bool may_offer(detail::app_state& app, WebKitDownload* download) {
  detail::window_state* window = window_of(app, webkit_download_get_web_view(download));
  if (window == nullptr || !window->downloads) {
    return false;  // not started by a page of ours (no window, or one already going away)
  }
  if (window->game_origin.opaque) {
    return false;  // no game, no downloads
  }
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = webkit_uri_request_get_uri(request);
  const char* page = webkit_web_view_get_uri(window->web_view);
  download_facts facts;
  facts.address = address != nullptr ? address : "";
  facts.page = page != nullptr ? page : "";
  facts.user_activation = started_by_user(*window->downloads, facts.address);
  facts.fetch_dest = header(request, "Sec-Fetch-Dest");
  facts.referrer = header(request, "Referer");
  return may_offer_download(facts, window->game_origin);
}

// The save dialog of one download, alive until the player answers it.
struct save_dialog {
  gobject_ptr<WebKitDownload> download;
  gobject_ptr<GtkFileChooserNative> chooser;
};

void on_dialog_response(GtkNativeDialog* /*dialog*/, gint response, gpointer data) {
  const std::unique_ptr<save_dialog> asked(static_cast<save_dialog*>(data));
  WebKitDownload* download = asked->download.get();
  gchar* path = response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(asked->chooser.get()))
                    : nullptr;
  if (path == nullptr) {
    webkit_download_cancel(download);  // cancelled (or not a local file): nothing is written
    return;
  }
  // The dialog asked before it let an existing file be chosen; without that the engine refuses to
  // replace one.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path);
  g_free(path);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer /*data*/) {
  // The window that started it, looked up now: it may have closed since the download started.
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* toplevel = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  if (toplevel == nullptr || gtk_widget_is_toplevel(toplevel) == FALSE) {
    webkit_download_cancel(download);
    return TRUE;
  }
  auto* parent = GTK_WINDOW(toplevel);
  auto chooser = gobject_ptr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      "Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* files = GTK_FILE_CHOOSER(chooser.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_local_only(files, TRUE);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  (void)gtk_file_chooser_set_current_folder(files, folder != nullptr ? folder : g_get_home_dir());
  const std::string name = safe_download_name(suggested != nullptr ? suggested : "");
  gtk_file_chooser_set_current_name(files, name.c_str());

  auto* asked = new save_dialog{gobject_ptr<WebKitDownload>::retain(download), chooser};
  g_signal_connect_data(chooser.get(), "response", G_CALLBACK(on_dialog_response), asked, nullptr,
                        G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));
  return TRUE;  // the destination follows when the player answers
}

// Refused downloads are cancelled at once; this keeps the engine's default (the Downloads folder)
// from ever applying to one that gets this far anyway.
gboolean on_refused_destination(WebKitDownload* download, gchar* /*suggested*/, gpointer /*data*/) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
  auto& app = *static_cast<detail::app_state*>(data);
  if (!may_offer(app, download)) {
    g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_refused_destination),
                          nullptr, nullptr, G_CONNECT_DEFAULT);
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr,
                        nullptr, G_CONNECT_DEFAULT);
}

}  // namespace

void answer_downloads(detail::app_state& state) {
  g_signal_connect_data(state.web_context.get(), "download-started",
                        G_CALLBACK(on_download_started), &state, nullptr, G_CONNECT_DEFAULT);
}

void watch_downloads(detail::window_state& window) {
  window.downloads = std::make_shared<download_watch>();
}

void release_downloads(detail::window_state& window) {
  window.downloads.reset();
}

namespace downloads {

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.downloads) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto& recent = window.downloads->recent_for_downloads;
  recent.push_back(
      {uri != nullptr ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE});
  if (recent.size() > RECENT_NAVIGATIONS) {
    recent.pop_front();
  }
  return FALSE;  // only watched: the navigation guard decides
}

}  // namespace downloads

}  // namespace velk::shell::gtk
