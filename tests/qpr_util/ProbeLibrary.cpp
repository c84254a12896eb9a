// Loaded by the library-loading tests.
extern "C" __attribute__((visibility("default"))) int qpr_util_probe_value() { return 4242; }
