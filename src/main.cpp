/*
 * Passes the arguments to the GTK host and exits with its status.
 */
#include "platform/gtk/application.h"

int main(int argc, char** argv) { return leafwend::gtk::run_application(argc, argv); }
