// What LeakSanitizer is not to report in a test program: fontconfig (2.14) loses a few hundred
// bytes while it parses its configuration files, once per process, outside anything the system
// can free. The sanitizer's runtime looks this function up in the program it runs.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
