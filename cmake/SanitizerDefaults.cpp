// Sanitizer settings of the programs built with QV_SANITIZE (the tests and
// the converter itself). They are read before main runs, so they are
// compiled in.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries that Qt loads are not ours; our own code
// gets no suppression.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libdbus-1.so\n";
}
}
