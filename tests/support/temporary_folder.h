// A folder of the test's own under /tmp, named by mkdtemp so that no other run on the machine
// can take it, and removed with everything in it when the test ends, however it ends.
//
//   const support::TemporaryFolder folder("numerandia-nosound");
//   ASSERT_TRUE(folder.made());
//   ... folder.path() + "/output" ...
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace support {

class TemporaryFolder {
 public:
  // Makes /tmp/<prefix>-XXXXXX; made() says whether it could.
  explicit TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace support
