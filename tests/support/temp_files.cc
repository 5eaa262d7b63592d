/*
 * Gives the tests throwaway places for files. There is a mkdtemp folder that is removed with its
 * contents on destruction, and a memfd-backed file reached through its /proc/self/fd path. Small
 * wrappers over file streams, link, chmod, lstat and directory listing report failure by an
 * exception or by false.
 */
#include "tests/support/temp_files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quendral::testing {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quendral-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are dropped so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

MemoryFile::MemoryFile(std::string_view bytes)
    : fd_(::memfd_create("quendral-test", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  // Opening the /proc path reaches the same memory file, so the bytes land in it.
  write_file(path_, bytes);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failure either to open or to write throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> hidden_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // directory_iterator never yields "." or "..", so only real dot-files are listed.
    if (name.starts_with('.')) names.push_back(name);
  }
  return names;
}

bool make_hard_link(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

bool make_read_only(const std::string& path) {
  constexpr mode_t kReadOnly = 0444;
  return ::chmod(path.c_str(), kReadOnly) == 0;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quendral::testing
