#pragma once
// The library's side of the settings object's start and end: it installs the machines
// that TTools::Init and TTools::SaveSettings run on (the book set, loading the character
// ranking first; the symbol pictures, the rule files, the reader's lists), the text-rule
// machines, the hit marking with the QLX reader's synonym expander, and the filling of HIT
// elements.

// Call once at start-up, before TTools::Init. Repeating it changes nothing.
void InstallLibraryMachines();
