// Every difference between the GTK 3 / WebKitGTK (API 4.1) versions we build against lives here, so
// the backend itself calls one spelling of each operation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <span>
#include <string>

namespace velk::shell::gtk::compat {

// Website data manager keeping the profile (cookies, local storage, caches) under the two folders.
inline WebKitWebsiteDataManager* new_data_manager(const std::string& data_dir,
                                                  const std::string& cache_dir) {
  return WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                   "base-cache-directory", cache_dir.c_str(), nullptr));
}

// Answers a custom-scheme request with a status, a content type and a body; no other header.
inline void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                                  const std::string& content_type, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  const auto length = static_cast<gint64>(g_bytes_get_size(body));
#if WEBKIT_CHECK_VERSION(2, 36, 0)
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
#else
  (void)status;  // older versions always answer 200
  webkit_uri_scheme_request_finish(request, stream, length, content_type.c_str());
#endif
  g_object_unref(stream);
}

// The minimum (and optional maximum) size of a window's content area, in logical pixels.
inline void set_size_limits(GtkWindow* window, int min_width, int min_height, int max_width,
                            int max_height) {
  GdkGeometry geometry{};
  int hints = 0;
  if (min_width > 0 || min_height > 0) {
    geometry.min_width = min_width;
    geometry.min_height = min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (max_width > 0 && max_height > 0) {
    geometry.max_width = max_width;
    geometry.max_height = max_height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// Turns on the engine's Navigation API (window.navigation), whose "navigate" event lets a top-frame
// script stop a navigation before the engine's navigation policy runs. False where the engine has
// no such feature; the window then relies on its content rule list alone.
inline bool enable_navigation_api(WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
      found = true;
      break;
    }
  }
  webkit_feature_list_unref(features);
  return found;
#else
  (void)settings;
  return false;
#endif
}

}  // namespace velk::shell::gtk::compat
