// What the tests' stand-in desktop services share: own a well-known name on the test's session bus,
// serve the interfaces of one node at one object path, say "ready" on standard output once the name
// is ours, and append what they are asked as JSON lines to the log file named by the one argument.
#pragma once

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace velk::test {

struct bus_service {
  const char* bus_name;
  const char* object_path;
  const char* interface_xml;
  GDBusInterfaceMethodCallFunc on_call;
};

inline std::string& service_log_path() {
  static std::string path;
  return path;
}

inline void write_log_line(const std::string& line) {
  if (FILE* log = std::fopen(service_log_path().c_str(), "a")) {
    (void)std::fprintf(log, "%s\n", line.c_str());
    (void)std::fclose(log);
  }
}

// Runs the service until its name is lost; the process's status.
inline int run_bus_service(const bus_service& service, int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  service_log_path() = argv[1];
  struct running {
    const bus_service* service;
    GDBusNodeInfo* info;
    GMainLoop* loop;
  } state{&service, g_dbus_node_info_new_for_xml(service.interface_xml, nullptr),
          g_main_loop_new(nullptr, FALSE)};
  auto on_bus = +[](GDBusConnection* connection, const gchar* /*name*/, gpointer data) {
    auto* self = static_cast<running*>(data);
    static GDBusInterfaceVTable vtable{};
    vtable.method_call = self->service->on_call;
    for (GDBusInterfaceInfo** each = self->info->interfaces; *each != nullptr; ++each) {
      (void)g_dbus_connection_register_object(connection, self->service->object_path, *each,
                                              &vtable, nullptr, nullptr, nullptr);
    }
  };
  auto on_name = +[](GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer /*data*/) {
    (void)std::printf("ready\n");
    (void)std::fflush(stdout);
  };
  auto on_name_lost = +[](GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer data) {
    g_main_loop_quit(static_cast<running*>(data)->loop);
  };
  const guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, service.bus_name, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                     on_name, on_name_lost, &state, nullptr);
  g_main_loop_run(state.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(state.loop);
  g_dbus_node_info_unref(state.info);
  return 1;
}

}  // namespace velk::test
