// Leaks that LeakSanitizer reports outside the tree in programs that show Qt text: fontconfig
// keeps its configuration for the life of the process once Qt lays out its first text.
// Compiled into each such executable (the runtime looks for it there) as KYM_LSAN_SUPPRESSIONS;
// read by the sanitizer runtime in sanitizer builds, unused otherwise.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
