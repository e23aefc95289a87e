// Leaks that LeakSanitizer reports outside the tree in the chart's window tests: fontconfig
// keeps its configuration for the life of the process once Qt lays out its first text.
// Read by the sanitizer runtime in sanitizer builds; unused otherwise.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
