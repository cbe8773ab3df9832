// quillarium-inspect: opens books with the real readers and prints what they see.
#include <iostream>

#include "inspect/inspect.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return inspect::Run(args, std::cout, std::cerr);
}
