// Linked into every test binary. fontconfig and pango keep process-wide caches (configuration,
// matched patterns, fonts loaded on pango's worker thread) that they never free and that
// LeakSanitizer would report as leaks of any test that draws text; they are the libraries' own.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
