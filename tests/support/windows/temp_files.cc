// The Windows form of temp_files.cc: folders under the user's temporary
// folder, named in UTF-8 with the W calls, as the tool names files.
// rand_s, before any header brings in stdlib.h without it.
#define _CRT_RAND_S
#include "tests/support/temp_files.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/windows/wide.h"

namespace quendral::testing {

namespace {

// Widened first, so the UTF-8 bytes are not read in the ANSI code page, as a path built from a
// plain char string would be.
std::filesystem::path path_of(const std::string& name) {
  return std::filesystem::path(wide(name));
}

// u8string gives char8_t units, copied byte for byte into a plain string.
std::string utf8(const std::filesystem::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// A name under the temporary folder that nothing has yet, made by `make`.
template <typename Make>
std::string fresh_name(const char* stem, Make make) {
  // Tries before giving up on a fresh name.
  constexpr int kAttempts = 64;
  // `make` must create the name and fail if it already exists, so a true result means the name was
  // free and is now taken; for example, stem "quendral-test-" and value 12345 give
  // <temp>\quendral-test-12345.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned int value = 0;
    // rand_s returns nonzero on failure, and then no name can be drawn at all.
    if (::rand_s(&value) != 0) throw std::runtime_error("rand_s");
    std::filesystem::path name = base / (stem + std::to_string(value));
    if (make(name.wstring())) return utf8(name);
  }
  // Reached only after all 64 random names were already taken or could not be made.
  throw std::runtime_error(std::string("no fresh name for ") + stem);
}

}  // namespace

// Two passes: the first call gives the length in wide characters, the second fills a string of
// exactly that size; empty text gives size zero and an empty result.
std::wstring wide(std::string_view text) {
  int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
  return out;
}

TempDir::TempDir()
    : path_(fresh_name("quendral-test-", [](const std::wstring& name) {
        // CreateDirectoryW fails on a name that already exists, which is what lets fresh_name
        // detect a taken name.
        return ::CreateDirectoryW(name.c_str(), nullptr) != 0;
      })) {}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing; anything it cannot remove is left
  // behind.
  std::filesystem::remove_all(path_of(path_), ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  // Joins with a backslash and does not look inside `name`.
  return path_ + "\\" + std::string(name);
}

// No file without a name on Windows: a named one, removed with the object.
MemoryFile::MemoryFile(std::string_view bytes)
    : path_(fresh_name("quendral-memory-", [](const std::wstring& name) {
        // CREATE_NEW fails if the file exists; the handle is closed at once, and write_file below
        // reopens the file by name.
        HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE && ::CloseHandle(file) != 0;
      })) {
  write_file(path_, bytes);
}

// A failed delete is ignored.
MemoryFile::~MemoryFile() { ::DeleteFileW(wide(path_).c_str()); }

void write_file(const std::string& path, std::string_view bytes) {
  // Binary mode keeps the CR LF pairs of the test sources exactly as given.
  std::ofstream out(path_of(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open and a failed write both leave the stream bad, so both end up here.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the folder's own entries, in the iterator's order; "hidden" here means a name starting with
// '.', not the Windows hidden attribute.
std::vector<std::string> hidden_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_of(folder))) {
    std::u8string name = entry.path().filename().u8string();
    if (name.starts_with(u8'.')) names.emplace_back(name.begin(), name.end());
  }
  return names;
}

bool make_hard_link(const std::string& existing, const std::string& link) {
  // CreateHardLinkW takes the new link first and the existing file second.
  return ::CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr) != 0;
}

bool make_read_only(const std::string& path) {
  std::wstring name = wide(path);
  DWORD attributes = ::GetFileAttributesW(name.c_str());
  // The other attributes are kept; false if they cannot be read.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         ::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

bool file_exists(const std::string& path) {
  // True for folders too: any path with attributes counts.
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quendral::testing
