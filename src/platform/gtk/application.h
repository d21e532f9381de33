#pragma once

namespace leafwend::gtk {

// Runs the program to its end and returns the process's exit status.
int run_application(int argc, char** argv);

}  // namespace leafwend::gtk
