/*
 * RunLauncher does all the work; its result is the exit code.
 */
#include "zb2_stub_exe/Launcher.h"

int main(int argc, char** argv) { return RunLauncher(argc, argv); }
