// Serves the built-in page under our own secure scheme, and optionally the
// scheme endpoint of the command channel: the slower transport, kept for
// comparison and as a fallback, off unless LEAFWEND_SCHEME_ENDPOINT=1.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "bridge/command_table.h"

namespace leafwend::gtk {

inline constexpr const char* kPageScheme = "leafwend";
inline constexpr const char* kPageOrigin = "leafwend://app/";
inline constexpr const char* kPageUri = "leafwend://app/index.html";
inline constexpr const char* kEndpointScheme = "leafwend-ipc";
inline constexpr const char* kEndpointOrigin = "leafwend-ipc://localhost";

std::string content_security_policy();

// The endpoint answers only requests made by the view `is_own_view` accepts.
void register_page_schemes(WebKitWebContext* context, const CommandTable& commands,
                           std::function<bool(WebKitWebView*)> is_own_view);

}  // namespace leafwend::gtk
