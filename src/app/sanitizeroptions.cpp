// The sanitizer build's settings, built into the program so they hold wherever it is started
// (the demo folder, a shell), not only under ctest: the checks UBSan cannot apply to objects
// of libraries built without type information are named in the source's cmake/ubsan.supp.
// UBSAN_OPTIONS, when set, overrides what it names.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:suppressions=" QUILL_UBSAN_SUPPRESSIONS; }
