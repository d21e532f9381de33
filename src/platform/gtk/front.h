// The executable people start. A launch while the program runs hands its
// command line to it from here, with GIO alone: loading GTK and WebKit took
// about 100 ms of such a launch before it could say anything. Otherwise it
// becomes the program proper (program_files.h), which starts as before.
#pragma once

namespace leafwend::gtk {

int run_front(int argc, char** argv);

}  // namespace leafwend::gtk
