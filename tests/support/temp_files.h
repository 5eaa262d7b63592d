// Temporary folders and files as bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendral::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when it goes out of scope.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// A regular file that no folder names, reached as /proc/self/fd/N: a help
// source or help file for builds that should not touch the disk.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes = {});
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// A second name for the file `existing`: link(2), or CreateHardLinkW. False
// when the system refuses.
bool make_hard_link(const std::string& existing, const std::string& link);
// No write permission for anyone: mode 0444, or Windows' read-only attribute.
bool make_read_only(const std::string& path);

// The device that reads as empty and takes every write.
#if defined(_WIN32)
inline constexpr char kNullDevice[] = "NUL";
#else
inline constexpr char kNullDevice[] = "/dev/null";
#endif

// The names in `folder` that begin with a dot, as temporary files do.
std::vector<std::string> hidden_names(const std::string& folder);

}  // namespace quendral::testing
