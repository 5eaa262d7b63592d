// Shared by the tests: temporary folders, files as bytes, and runs of the
// built tool with piped standard input.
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

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names in `folder` that begin with a dot, as temporary files do.
std::vector<std::string> hidden_names(const std::string& folder);

// `text` with every line feed preceded by a carriage return, as the help file
// and the console write it.
std::string with_crlf(std::string_view text);

// One line of a help file's index, CR LF included, formatted apart from the
// tool's own code.
std::string index_record(std::string_view name, long start, long count);

struct ToolRun {
  std::string output;  // every byte the tool wrote to standard output
  int status = -1;     // exit status, or -1 when it did not exit normally
};

// What the tool's process starts with, besides its folder and input.
struct ToolSetting {
  std::vector<std::string> arguments = {};
  int umask = 022;
  // Bytes any file may grow to, so that writes past it fail; -1 for no limit.
  long file_size_limit = -1;
};

// Runs the built tool in `folder` with `input` as its whole standard input
// (closed after it).
ToolRun run_tool(const std::string& folder, std::string_view input,
                 const ToolSetting& setting = {});

// The console bytes of the banner and format description, CR LF included.
std::string banner_output();

}  // namespace quendral::testing
