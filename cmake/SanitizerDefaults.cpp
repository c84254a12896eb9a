// Run-time defaults of AddressSanitizer, built into every executable of a
// sanitizer build (cmake/VvSanitizer.cmake). Options given in ASAN_OPTIONS
// are read after these and win.
//
// intercept_tls_get_addr=0: the runtime's hook on __tls_get_addr guesses the
// extent of each dynamic TLS block (the thread-local variables of a library
// loaded at run time: the GPU driver's compiler, the player's plug-ins). glibc
// takes these blocks from malloc; when one starts 16 bytes past a page
// boundary, the hook reads the allocator's chunk header in front of it as a
// glibc TLS header and records a made-up range. The leak check at exit scans
// the recorded ranges of every live thread from its stopped-world tracer,
// which then reads unmapped memory and dies ("Tracer caught signal 11") after
// all tests passed. Without the hook the blocks are still scanned: they are
// ordinary heap blocks reached through the thread's TLS vector, so what they
// point to is not reported as leaked, and what nothing points to still is.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
