// The options every program of an AddressSanitizer build starts with; ASAN_OPTIONS adds to them and
// overrides them. Linked into the programs, test programs and fuzz targets of such a build only.
//
// intercept_tls_get_addr=0: the runtime's own record of the thread-local blocks of libraries loaded
// at run time keeps entries that no longer point at a block once the framework has unloaded
// libraries and loaded others, and LeakSanitizer's scan at exit faults on such an entry ("Tracer
// caught signal 11"), failing a run whose tests all passed. Without the record the scan still finds
// those blocks, as the heap blocks they are.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

// What LeakSanitizer is not to report, losses of system libraries outside anything the program can
// free:
// - fontconfig (2.14) loses a few hundred bytes while it parses its configuration files, once per
//   process;
// - vorbisfile (1.3.7) loses the serial numbers it gathered of a chained stream's next link when a
//   later link turns out broken (its bisection returns without freeing them), a few bytes per
//   stream it refuses. The library carries no symbols to name that path by, so the whole library is
//   named: a decoder that failed to clear a stream it opened would be passed over too.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libvorbisfile.so\n";
}
