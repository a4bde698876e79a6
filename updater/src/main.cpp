#include "Checker.h"

int main(int argc, char** argv) { return gossamine::Main(argc, argv); }
