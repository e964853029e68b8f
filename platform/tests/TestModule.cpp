// The library the module tests load: two plain C entry points and nothing that would pin it in memory
// (no C++ inline statics, which the loader marks as never to be unloaded).

extern "C" __attribute__((visibility("default"))) int zb_test_module_answer() { return 42; }

extern "C" {
__attribute__((visibility("default"))) int zb_test_module_counter = 7;
}
