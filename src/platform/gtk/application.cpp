/*
 * Starts the GTK host and runs it until the application ends. run_application fills a Host with
 * the key and the commands, registers the application and runs it. The command-line signal then
 * builds the web context, window and channel for this process's own launch, or passes a later
 * launch's arguments to the existing window. Key and command table have to be ready before that
 * signal, because the extension's start data and the channel are made from them.
 */
#include "platform/gtk/application.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/identity.h"
#include "bridge/commands.h"
#include "bridge/key.h"
#include "launch/launch.h"
#include "launch/program_files.h"
#include "platform/gtk/channel.h"
#include "platform/gtk/hand_over.h"
#include "platform/gtk/start_failure.h"
#include "platform/gtk/page_scheme.h"
#include "platform/gtk/start_log.h"
#include "platform/gtk/window.h"

namespace leafwend::gtk {
namespace {

// Lives on run_application's stack, and the signal callbacks get it by raw pointer, so it has to
// outlast the application's run. The channel refers to both commands and window; being declared
// last, it is also destroyed first.
struct Host {
  AppState state;
  CommandTable commands;
  std::string key;
  bool automation = false;
  WebKitWebContext* context = nullptr;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Channel> channel;
};

std::string web_extension_folder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // The folder is worked out from the executable's real path, whatever the working directory is.
  // If the link cannot be read, the relative name "webext" is used instead.
  return error ? "webext" : leafwend::web_extension_folder(exe).string();
}

void on_initialize_extensions(WebKitWebContext* context, gpointer data) {
  auto* host = static_cast<Host*>(data);
  start_log("web-process");
  webkit_web_context_set_web_extensions_directory(context, web_extension_folder().c_str());
  // Gives the extension the key it must send with its calls. The context takes over the floating
  // variant, so nothing is released here.
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(host->key.c_str()));
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* host = static_cast<Host*>(data);
  // Automation gets the view that is already there rather than a second one.
  return host->window ? host->window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity::kProductName);
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  return arguments;
}

void create_main_window(GtkApplication* app, Host& host) {
  host.context = webkit_web_context_new_ephemeral();
  start_log("context-made");
  // Connected before the window creates its view, because WebKit emits this when it is about to
  // start a web process.
  g_signal_connect(host.context, "initialize-web-extensions", G_CALLBACK(on_initialize_extensions), &host);
  // The check reads host.window at the time of each request, so it can be registered before the
  // window exists; until then it answers false for every view.
  register_page_schemes(host.context, host.commands, [&host](WebKitWebView* view) {
    return host.window && view == host.window->view();
  });
  if (host.automation) {
    webkit_web_context_set_automation_allowed(host.context, TRUE);
    g_signal_connect(host.context, "automation-started", G_CALLBACK(on_automation_started), &host);
  }
  host.window = std::make_unique<MainWindow>(app, host.context, host.automation);
  start_log("window-shown");
  host.channel = std::make_unique<Channel>(host.commands, host.key);
  // Attached before the page loads, so that the first messages find a handler.
  host.channel->attach(*host.window);
  host.window->load_page();
  start_log("page-load");
}

int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const auto arguments = arguments_of(command_line);
  // A command line that is not remote is this process's own and builds the window. Remote ones
  // come from other processes and are dropped while there is no window.
  if (!g_application_command_line_get_is_remote(command_line)) {
    create_main_window(GTK_APPLICATION(app), *host);
    setup_step(host->state, *host->window, arguments);
  } else if (host->window) {
    // Relative paths belong to the folder of the process that was launched, not to this one's; it
    // may be null, which is passed on as an empty string.
    const char* cwd = g_application_command_line_get_cwd(command_line);
    on_second_launch(host->state, *host->window, arguments, cwd ? cwd : "");
  }
  return 0;
}

}  // namespace

int run_application(int argc, char** argv) {
  start_log("host-main");
  // The window's class is the application identifier, whatever name the
  // executable was started by, so the desktop entry's StartupWMClass and the
  // dock's grouping match it.
  g_set_application_name(identity::kProductName);
  // Unlike gtk_init, this returns false when there is no display instead of ending the process, so
  // the failure can be reported with our own prefix and status.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open display: %s\n", kStartFailure, display ? display : "");
    return 101;
  }
  start_log("gtk-ready");
  // Set after GTK's own start-up, which derives the class from argv[0].
  gdk_set_program_class(identity::kAppId);
  Host host;
  try {
    host.key = make_channel_key();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kStartFailure, e.what());
    return 101;
  }
  host.commands = build_command_table(host.state);
  if (start_log_enabled()) {
    host.commands.add("start_log", RunOn::Main, [](const Call& call) -> Answer {
      // With exceptions turned off, malformed JSON gives a discarded value that is not an object:
      // nothing is logged and the call is still answered.
      const auto body = nlohmann::json::parse(call.json, nullptr, false);
      if (body.is_object() && body.contains("line") && body["line"].is_string())
        start_log_line(body["line"].get<std::string>());
      return JsonAnswer{"null"};
    });
  }
  // WebKitWebDriver starts us with the inspector server in the environment.
  host.automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;

  GtkApplication* app = gtk_application_new(identity::kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), &host);
  // Registering asks a running instance about itself, and a second launch then
  // hands its command line over (the front executable does so first, see front.h).
  static std::atomic<bool> first_instance{false};
  // Started before registering, since that may already wait for a running instance. The flag is
  // static because the detached thread reads it only after its wait, possibly when this function
  // has returned.
  end_unless_first_after_hand_over(first_instance);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    std::fprintf(stderr, "%s: %s\n", kStartFailure, error->message);
    g_error_free(error);
    g_object_unref(app);
    return 101;
  }
  // In a second launch the flag stays false, so the thread ends the process if the run below is
  // still waiting by then.
  first_instance = !g_application_get_is_remote(G_APPLICATION(app));
  start_log("registered");
  // In the first instance this runs the main loop; in a second one it forwards the arguments and
  // returns the status the running instance gives.
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  // The channel goes before the window it points to, and both before our reference to the
  // application.
  host.channel.reset();
  host.window.reset();
  g_object_unref(app);
  return status;
}

}  // namespace leafwend::gtk
