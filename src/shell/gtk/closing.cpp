#include "shell/gtk/closing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/gtk/state.h"
#include "shell/leave_question.h"

namespace velk::shell::gtk::closing {

namespace {

// One question on screen; the page's close waits for the answer. Freed with the dialog.
struct open_question {
  WebKitScriptDialog* script_dialog;  // a reference of ours
  std::weak_ptr<detail::window_state> window;
  bool answered = false;
};

void answer(open_question& question, bool leave) {
  question.answered = true;
  if (!leave) {
    if (const auto window = question.window.lock()) {
      window->close_requested = false;  // a later close by the page itself is not the player's
    }
  }
  // Leave: the engine goes on with the close, and the view's close signal ends the window.
  webkit_script_dialog_confirm_set_confirmed(question.script_dialog, leave ? TRUE : FALSE);
  webkit_script_dialog_close(question.script_dialog);
}

void on_answered(GtkDialog* dialog, gint response, gpointer data) {
  answer(*static_cast<open_question*>(data), response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dialog went away unanswered (the window closed under it): the page is not asked again.
void on_freed(gpointer data, GClosure* /*closure*/) {
  const std::unique_ptr<open_question> question(static_cast<open_question*>(data));
  if (!question->answered) {
    webkit_script_dialog_confirm_set_confirmed(question->script_dialog, TRUE);
    webkit_script_dialog_close(question->script_dialog);
  }
  webkit_script_dialog_unref(question->script_dialog);
}

std::shared_ptr<detail::window_state> shared(const detail::window_state& window) {
  if (const auto app = window.app.lock()) {
    for (const auto& kept : app->windows) {
      if (kept.get() == &window) {
        return kept;
      }
    }
  }
  return nullptr;
}

}  // namespace

gboolean on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (window.web_view == nullptr || !window.closes.ask(close_asks::clock::now())) {
    return GDK_EVENT_PROPAGATE;  // the toolkit destroys the window
  }
  window.close_requested = true;
  webkit_web_view_try_close(window.web_view);
  return GDK_EVENT_STOP;
}

// The engine closes the view once the page let it go, or at once for a page without beforeunload.
// A page's own window.close() comes here too, and does not close the window.
void on_close(WebKitWebView* /*view*/, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (window.close_requested && window.is_open()) {
    window.close();
  }
}

gboolean on_script_dialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  const auto app = window.app.lock();
  // Leaving the page for another one (a reload, a link) gets the engine's own question.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ||
      !window.close_requested || !app || window.window == nullptr) {
    return FALSE;
  }
  window.closes.question_shown(close_asks::clock::now());
  const leave_question texts = leave_question_for(app->language);
  const std::string message(texts.message);
  const std::string detail(texts.detail);
  // Mnemonics, so that the keyboard answers too: Alt and the first letter.
  const std::string stay = "_" + std::string(texts.stay);
  const std::string leave = "_" + std::string(texts.leave);
  // Not modal: a modal dialog would keep the window from hearing the second close, which must
  // close it. The page waits for the answer anyway.
  GtkWidget* question =
      gtk_message_dialog_new(window.window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(question), app->context.package.name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question), stay.c_str(), GTK_RESPONSE_REJECT, leave.c_str(),
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
  auto* asked = new open_question{webkit_script_dialog_ref(dialog), shared(window)};
  g_signal_connect_data(question, "response", G_CALLBACK(on_answered), asked, on_freed,
                        G_CONNECT_DEFAULT);
  gtk_widget_show(question);
  return TRUE;
}

}  // namespace velk::shell::gtk::closing
