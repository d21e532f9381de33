/*
 * Passes the command line to run_front, whose result becomes the exit status.
 */
#include "platform/gtk/front.h"

int main(int argc, char** argv) { return leafwend::gtk::run_front(argc, argv); }
