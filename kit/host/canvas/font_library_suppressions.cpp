// Sanitizer reports that belong to the font libraries, not to us. Compiled into each program
// that links the canvas; without the sanitizers nobody calls these.
// - LeakSanitizer: fontconfig keeps the patterns pango asks it for in caches it never frees
//   (pango 1.50 with fontconfig 2.14), so every program that drew text would end with a
//   leak report and a failing exit status.
// - ThreadSanitizer: pango loads fontconfig's configuration on a glib thread of its own,
//   synchronised inside libraries built without the sanitizer, which it cannot see.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" __attribute__((used, visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n";
}
