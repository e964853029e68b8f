/*
 * Passes the arguments to UninstallerMain and returns its result as exit status.
 */
#include "uninstaller/UninstallerMain.h"

int main(int argc, char** argv) { return UninstallerMain(argc, argv); }
