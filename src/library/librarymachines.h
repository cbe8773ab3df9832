#pragma once
// The library's side of the settings object's start and end: it installs the machines
// that TTools::Init and TTools::SaveSettings run on (the book set, loading the character
// ranking first; the symbol pictures, the rule files, the reader's lists), the text-rule
// machines, the hit marking with the QLX reader's synonym expander, and the filling of HIT
// elements; and tells the C library to keep the memory that searches free for the next.

// Call once at start-up, before TTools::Init. Repeating it changes nothing.
void InstallLibraryMachines();
