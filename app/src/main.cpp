/*
 * Runs the client without hooks and exits with the code QuorvaneMain returns.
 */
#include "QuorvaneMain.h"

int main(int argc, char** argv) { return quorvane_app::QuorvaneMain(argc, argv); }
