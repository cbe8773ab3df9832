// The sanitizers' settings for fuzzing, built into every target; ASAN_OPTIONS overrides them.
// An allocation and a release keep only the nearest few callers: recording the full chain
// took a fifth of the time of the targets that allocate much. A fault is found as before and
// reported with its full stack; for the full chains of the block it hit, run the input again
// with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options() { return "malloc_context_size=3"; }
