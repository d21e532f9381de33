/*
 * Writes the start log to stderr; both writers ask start_log_enabled() first and do nothing when
 * it is off.
 */
#include "platform/gtk/start_log.h"

#include <glib.h>

#include <cstdio>

namespace leafwend::gtk {

bool start_log_enabled() {
  // Read once, at the first call: later changes to the environment have no effect.
  static const bool enabled = g_strcmp0(g_getenv("LEAFWEND_START_LOG"), "1") == 0;
  return enabled;
}

void start_log(std::string_view step, std::string_view detail) {
  if (!start_log_enabled()) return;
  const double ms = static_cast<double>(g_get_real_time()) / 1000.0;
  // A string_view need not end in NUL, so its length is passed along.
  std::fprintf(stderr, "leafwend-start %.*s %.1f%s%.*s\n", static_cast<int>(step.size()), step.data(), ms,
               detail.empty() ? "" : " ", static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
}

void start_log_line(std::string_view line) {
  if (!start_log_enabled()) return;
  std::fprintf(stderr, "leafwend-start %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace leafwend::gtk
