/*
 * Process entry point: installer::Main gets the arguments, and its result becomes the exit status.
 */
#include "Program.h"

int main(int argc, char** argv) { return installer::Main(argc, argv); }
