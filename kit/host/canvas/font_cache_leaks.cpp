// Under LeakSanitizer: fontconfig keeps the patterns pango asks it for in caches it never
// frees (pango 1.50 with fontconfig 2.14), so every program that drew text would end with a
// leak report and a failing exit status. Compiled into each program that links the canvas;
// without the sanitizer nobody calls it.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
