#pragma once
// A private plug-in folder of the test's own holding the picture plug-in built for the tests
// (programs that define QUILL_TEST_PLUGINS).
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace quilltest {

inline std::string FolderWithPicturePlugin(const std::string& name) {
  const std::string folder = SubFolder(name);
  std::filesystem::copy_file(std::filesystem::path(QUILL_TEST_PLUGINS) / "testbild.so",
                             std::filesystem::path(folder) / "testbild.so",
                             std::filesystem::copy_options::overwrite_existing);
  return folder;
}

}  // namespace quilltest
