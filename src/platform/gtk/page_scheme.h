// Serves the built-in page under our own secure scheme, and the scheme
// endpoint of the command channel (the slower transport, kept as a fallback
// and for comparison).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/command_table.h"

namespace leafwend::gtk {

inline constexpr const char* kPageScheme = "leafwend";
inline constexpr const char* kPageOrigin = "leafwend://app/";
inline constexpr const char* kPageUri = "leafwend://app/index.html";
inline constexpr const char* kEndpointScheme = "leafwend-ipc";
inline constexpr const char* kEndpointOrigin = "leafwend-ipc://localhost";

std::string content_security_policy();

void register_page_schemes(WebKitWebContext* context, const CommandTable& commands, const std::string& key);

}  // namespace leafwend::gtk
