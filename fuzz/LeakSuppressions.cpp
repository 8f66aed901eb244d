// Linked into every fuzz entry. Fontconfig keeps the configuration it loads
// on first use for the life of the process and never frees it; LeakSanitizer
// reported that at the end of every fuzzing job that reached a device font,
// as a crash on the empty input, which hid any real leak behind it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
