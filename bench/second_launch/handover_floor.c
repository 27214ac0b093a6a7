/* The floor for a later launch: a program that links GIO alone and does the same GApplication
 * hand-over as the client (register the identifier, send the argument list and working directory to
 * the running instance's action, wait for the message to leave, exit). Started first, it stays up
 * as the running instance and drops what it receives. */
#include <gio/gio.h>
#include <string.h>

#define FLOOR_ID "com.velkarithe.bench.Floor"

int main(int argc, char** argv) {
  GApplication* app = g_application_new(FLOOR_ID, G_APPLICATION_FLAGS_NONE);
  GSimpleAction* action = g_simple_action_new("second-launch", G_VARIANT_TYPE("(ays)"));
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
  GError* error = NULL;
  if (!g_application_register(app, NULL, &error)) {
    g_printerr("%s\n", error->message);
    return 1;
  }
  if (!g_application_get_is_remote(app)) {
    g_application_hold(app);
    return g_application_run(app, 0, NULL);
  }
  /* The argument list and the working directory, NUL-separated, as one byte array. */
  GByteArray* bytes = g_byte_array_new();
  for (int i = 0; i < argc; ++i) {
    g_byte_array_append(bytes, (const guint8*)argv[i], (guint)strlen(argv[i]) + 1);
  }
  gchar* cwd = g_get_current_dir();
  g_byte_array_append(bytes, (const guint8*)cwd, (guint)strlen(cwd) + 1);
  g_free(cwd);
  GVariant* children[2] = {
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data, bytes->len, 1),
      g_variant_new_string(""),
  };
  g_action_group_activate_action(G_ACTION_GROUP(app), "second-launch",
                                 g_variant_new_tuple(children, 2));
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(app), NULL, NULL);
  g_byte_array_unref(bytes);
  return 0;
}
