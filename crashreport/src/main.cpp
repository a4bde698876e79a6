/*
 * Passes the arguments to pyrrowin::Main and exits with its result.
 */
#include "Uploader.h"

int main(int argc, char** argv) { return pyrrowin::Main(argc, argv); }
