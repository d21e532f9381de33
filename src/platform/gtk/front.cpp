#include "platform/gtk/front.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/identity.h"
#include "launch/program_files.h"
#include "platform/gtk/hand_over.h"
#include "platform/gtk/start_failure.h"

namespace leafwend::gtk {
namespace {

constexpr int kBusTimeoutMs = 1000;

// True when the program holds its name on the session bus. No bus, or no
// answer, counts as not running: the program proper then decides as before.
bool program_is_running(GDBusConnection* bus) {
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", identity::kAppId), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Hands the command line to the running program; false when it turned out not to be running.
bool hand_over(int argc, char** argv, int& status) {
  static std::atomic<bool> first{false};
  end_unless_first_after_hand_over(first);
  GApplication* app = g_application_new(identity::kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  const bool remote = g_application_register(app, nullptr, nullptr) && g_application_get_is_remote(app);
  // Not remote: it ended in between and this process holds the name now; the
  // program proper takes it over once exec closes this connection.
  first = !remote;
  if (remote) status = g_application_run(app, argc, argv);
  g_object_unref(app);
  return remote;
}

}  // namespace

int run_front(int argc, char** argv) {
  int status = 0;
  {
    // Held until the hand-over is done, so that GApplication reuses this connection rather than making its own.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const bool handed = program_is_running(bus) && hand_over(argc, argv, status);
    if (bus) g_object_unref(bus);
    if (handed) return status;
  }
  std::error_code error;
  const auto front = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const auto& program : program_candidates(front)) {
      if (::access(program.c_str(), X_OK) != 0) continue;
      // The same arguments, argv[0] included: GTK names the window's class after it.
      ::execv(program.c_str(), argv);
      std::fprintf(stderr, "%s: %s: %s\n", kStartFailure, program.c_str(), std::strerror(errno));
      return 101;
    }
  }
  std::fprintf(stderr, "%s: 실행 파일이 없습니다 (%s 옆)\n", kStartFailure, error ? "leafwend" : front.c_str());
  return 101;
}

}  // namespace leafwend::gtk
