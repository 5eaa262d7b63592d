// libquendral through its public headers alone, as a program outside the tree
// uses it: the C++ layer, and the C interface where the layer adds nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "quendral/reader.hpp"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

namespace api = quendral::reader;

std::string build_help(const TempDir& dir, std::string_view source) {
  write_file(dir / "help.txt", source);
  build_quietly(dir / "help.txt", dir / "help.hlp");
  return dir / "help.hlp";
}

std::vector<std::string> lines_of(const api::HelpFile& help, const std::string& name,
                                  unsigned flags = 0) {
  std::vector<std::string> lines;
  std::optional<api::Block> block = help.find(name);
  if (!block) return {"<no block " + name + ">"};
  api::Error error = help.read_lines(
      *block, [&](std::string_view line) { lines.emplace_back(line); }, flags);
  if (error) lines.push_back("<" + error.message + ">");
  return lines;
}

std::string source_of(const std::string& path, api::Error& error) {
  std::string source;
  error = api::source(path, [&](std::string_view bytes) { source += bytes; });
  return source;
}

TEST(ReaderApi, VersionOfHeadersAndLibraryAgree) {
  EXPECT_EQ(api::version(), QUENDRAL_VERSION_STRING);
  EXPECT_EQ(QUENDRAL_VERSION_NUMBER, QUENDRAL_VERSION_MAJOR * 10000 +
                                         QUENDRAL_VERSION_MINOR * 100 +
                                         QUENDRAL_VERSION_PATCH);
}

// Names and paths in messages: control bytes as escapes, nothing else
// changed, whatever room the caller gives.
TEST(ReaderApi, ShowsControlBytesAsEscapes) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
      {std::string("a\0b\x1f\x7f", 5), "a\\x00b\\x1f\\x7f"},
      {"back\\slash \xE9t\xE9~", "back\\slash \xE9t\xE9~"},
      // C1 controls: a CSI as a byte of no UTF-8 character and in UTF-8;
      // other UTF-8 characters whole.
      {"\x9b"
       "2J \xc2\x9b"
       "2J \xc3\xa9",
       "\\x9b2J \\xc2\\x9b2J \xc3\xa9"},
      {std::string(100, '\t'),
       [] {
         std::string all;
         for (int i = 0; i < 100; ++i) all += "\\x09";
         return all;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api::shown(c.text), c.shown);
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(quendral_shown(c.text.data(), c.text.size(), small, sizeof small),
              c.shown.size());
    EXPECT_EQ(std::string(small), c.shown.substr(0, 3));
  }
  EXPECT_EQ(api::quoted("a\nb"), "'a\\x0ab'");
}

// Blocks in index order with the index's numbers; lookups take exact bytes
// and the first of duplicate names; lines come without their line ends, a
// line longer than a piece joined again.
TEST(ReaderApi, ListsFindsAndReadsBlocks) {
  TempDir dir;
  const std::string long_line(200, 'w');
  std::string path = build_help(
      dir, "~a\none\n\n~b\n" + long_line + "\nlast\n~a\nthree\n~\xE9t\xE9\nfour");
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  ASSERT_TRUE(help) << error.message;
  EXPECT_FALSE(error);

  // Four records, so line 5 holds the first label line; the 200 bytes are
  // three pieces.
  struct Listed {
    std::string name;
    std::int64_t start, lines;
  } listed[] = {{"a", 6, 2}, {"b", 9, 4}, {"a", 14, 1}, {"\xE9t\xE9", 16, 1}};
  ASSERT_EQ(help.size(), std::size(listed));
  for (std::size_t i = 0; i < help.size(); ++i) {
    api::Block block = help.block(i);
    EXPECT_EQ(block.number, i);
    EXPECT_EQ(block.name, listed[i].name);
    EXPECT_EQ(block.start, listed[i].start);
    EXPECT_EQ(block.lines, listed[i].lines);
  }
  EXPECT_EQ(help.blocks().size(), help.size());
  EXPECT_EQ(quendral_block_name(nullptr, 0, nullptr), nullptr);
  size_t size = 1;
  EXPECT_EQ(quendral_block_name(nullptr, 9, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(help.block(4).start, -1);

  struct Case {
    std::string name;
    std::vector<std::string> lines;
  } cases[] = {
      {"a", {"one", ""}},
      {"b", {long_line, "last"}},
      // No line end after "four": the block ends the line.
      {"\xE9t\xE9", {"four"}},
      {"A", {"<no block A>"}},
      {"a ", {"<no block a >"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(help, c.name), c.lines);
  }
  EXPECT_EQ(help.find("a")->number, 0u);
}

TEST(ReaderApi, OffersCloseNamesAsTheViewerDoes) {
  TempDir dir;
  api::HelpFile help = api::HelpFile::open(build_help(
      dir, "~intro\n~keys\n~Keyboard\n~introduction\n~KEYS\n~print\n~intro\n"));
  ASSERT_TRUE(help);
  struct Case {
    std::string name;
    std::vector<std::size_t> close;
  } cases[] = {
      {"zzzz", {}},
      {"Keys", {1, 4}},
      {"intr", {0, 3}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> numbers;
    for (const api::Block& block : help.close_names(c.name))
      numbers.push_back(block.number);
    EXPECT_EQ(numbers, c.close);
  }
  // No more than the caller has room for, through the C interface.
  quendral_help_file* raw = nullptr;
  ASSERT_EQ(quendral_open((dir / "help.hlp").c_str(), &raw, nullptr), QUENDRAL_OK);
  std::size_t numbers[2] = {99, 99};
  EXPECT_EQ(quendral_close_names(raw, "Keys", numbers, 1), 1u);
  EXPECT_EQ(numbers[1], 99u);
  quendral_close(raw);
}

// Each way to open, and each failure with its status, line and message.
TEST(ReaderApi, OpensByNameDescriptorAndBytesAndSaysWhyNot) {
  TempDir dir;
  std::string path = build_help(dir, "~a\none\n");
  std::string bytes = read_file(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The library reads from the start, wherever the descriptor stands.
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  api::HelpFile by_fd = api::HelpFile::open_fd(fd);
  ::close(fd);
  api::HelpFile from_bytes = api::HelpFile::open_memory(bytes);
  for (const api::HelpFile* help : {&by_fd, &from_bytes}) {
    ASSERT_TRUE(*help);
    EXPECT_EQ(lines_of(*help, "a"), std::vector<std::string>{"one"});
  }

  write_file(dir / "text.hlp", "Some text\n~with a label\n");
  struct Case {
    std::string path;
    quendral_status status;
    std::int64_t line;
    std::string message;
  } cases[] = {
      {dir / "missing.hlp", QUENDRAL_CANNOT_OPEN, 0,
       "cannot open: No such file or directory"},
      {dir.path(), QUENDRAL_CANNOT_READ, 0, "cannot open: not a regular file"},
      {dir / "text.hlp", QUENDRAL_NOT_A_HELP_FILE, 1,
       "not a help file: line 1 is no index record, yet the file holds label lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    api::Error error;
    EXPECT_FALSE(api::HelpFile::open(c.path, &error));
    EXPECT_EQ(error.status, c.status);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
  }
  api::Error error;
  EXPECT_FALSE(api::HelpFile::open_memory(
      std::string_view("+ a  3  1\r\n~a\r\nx\0y\r\n", 20), &error));
  EXPECT_EQ(error.status, QUENDRAL_NOT_A_HELP_FILE);
  EXPECT_FALSE(api::HelpFile::open_fd(-1, &error));
  EXPECT_EQ(error.status, QUENDRAL_CANNOT_OPEN);

  // The C interface refuses what it cannot use, and leaves no handle behind.
  quendral_help_file* help = reinterpret_cast<quendral_help_file*>(&error);
  EXPECT_EQ(quendral_open(nullptr, &help, nullptr), QUENDRAL_INVALID_ARGUMENT);
  EXPECT_EQ(help, nullptr);
  EXPECT_EQ(quendral_open(path.c_str(), nullptr, nullptr), QUENDRAL_INVALID_ARGUMENT);
  EXPECT_EQ(quendral_open_memory(nullptr, 3, &help, nullptr), QUENDRAL_INVALID_ARGUMENT);
  EXPECT_EQ(std::string(quendral_status_text(QUENDRAL_NO_SUCH_BLOCK)), "no such block");
}

// A record that does not describe its block gives no lines but a failure at
// its line; the check reports it as data, as quendral-view --check prints.
TEST(ReaderApi, ReportsBadBlocksAndChecksAsData) {
  TempDir dir;
  write_file(dir / "bad.hlp", "+ a  3  5\r\n~a\r\nx\r\n");
  const std::string problem =
      "block 'a' has count 5, but its label line (line 2) is followed by 1 body lines";
  api::Error error;
  api::HelpFile help = api::HelpFile::open(dir / "bad.hlp", &error);
  ASSERT_TRUE(help) << error.message;
  // Not "x": the block has one line where the index counts five.
  EXPECT_EQ(lines_of(help, "a"), std::vector<std::string>{"<" + problem + ">"});
  error = help.read_lines(*help.find("a"), [](std::string_view) {});
  EXPECT_EQ(error.status, QUENDRAL_BAD_BLOCK);
  EXPECT_EQ(error.line, 1);

  quendral_status status = QUENDRAL_OK;
  std::vector<api::Finding> findings = help.check(&status);
  EXPECT_EQ(status, QUENDRAL_BAD_BLOCK);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line, 1);
  EXPECT_EQ(findings[0].severity, QUENDRAL_ERROR);
  EXPECT_EQ(findings[0].text, problem);

  api::HelpFile duplicates = api::HelpFile::open(build_help(dir, "~a\n~a\n"));
  findings = duplicates.check(&status);
  EXPECT_EQ(status, QUENDRAL_OK);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, QUENDRAL_WARNING);
}

// Lines as they are, or safe for a terminal; a caller may stop the reading,
// and an exception of its own comes back to it, not through the C frames.
TEST(ReaderApi, EscapesOnRequestAndStopsWhenAsked) {
  TempDir dir;
  api::HelpFile help =
      api::HelpFile::open(build_help(dir, "~a\n\x1b]0;PWNED\x07\tx\r\nsecond\nthird\n"));
  ASSERT_TRUE(help);
  EXPECT_EQ(lines_of(help, "a"),
            (std::vector<std::string>{"\x1b]0;PWNED\x07\tx", "second", "third"}));
  EXPECT_EQ(lines_of(help, "a", QUENDRAL_ESCAPE_CONTROLS),
            (std::vector<std::string>{"\\x1b]0;PWNED\\x07\tx", "second", "third"}));
  // Text is escaped between tabs and CRs, never byte by byte: a C1 control
  // in UTF-8 is found, and other characters are not cut.
  api::HelpFile utf8 =
      api::HelpFile::open(build_help(dir, "~u\n\xc2\x9b[2J\t\xc3\xa9\x9b\r\xc2\x85\n"));
  ASSERT_TRUE(utf8);
  EXPECT_EQ(lines_of(utf8, "u", QUENDRAL_ESCAPE_CONTROLS),
            std::vector<std::string>{"\\xc2\\x9b[2J\t\xc3\xa9\\x9b\r\\xc2\\x85"});

  std::vector<std::string> seen;
  api::Error error = help.read_lines(*help.find("a"), [&](std::string_view line) {
    seen.emplace_back(line);
    return seen.size() < 2;
  });
  EXPECT_EQ(error.status, QUENDRAL_STOPPED);
  EXPECT_EQ(seen.size(), 2u);

  EXPECT_THROW(
      help.read_lines(*help.find("a"),
                      [](std::string_view) { throw std::runtime_error("mine"); }),
      std::runtime_error);
  // The handle is still sound afterwards.
  EXPECT_EQ(lines_of(help, "a").size(), 3u);
}

// The help source back: the body as it is, or with the cuts of NUL bytes put
// back; also for a file that does not open as a help file.
TEST(ReaderApi, GivesTheHelpSourceBack) {
  TempDir dir;
  struct Case {
    std::string source;
  } cases[] = {
      {"Top text\n~a\none\r\n~b\ntwo"},
      {std::string("~a\nbefore\0~b cut\nafter\n~c\nx\n", 28)},
  };
  for (const Case& c : cases) {
    std::string path = build_help(dir, c.source);
    api::Error error;
    std::string source = source_of(path, error);
    EXPECT_FALSE(error) << error.message;
    write_file(dir / "again.txt", source);
    build_quietly(dir / "again.txt", dir / "again.hlp");
    EXPECT_EQ(read_file(dir / "again.hlp"), read_file(path));
    std::string from_memory;
    error = api::source_of_memory(read_file(path),
                                  [&](std::string_view bytes) { from_memory += bytes; });
    EXPECT_FALSE(error) << error.message;
    EXPECT_EQ(from_memory, source);
  }
  // An index that no source gives: the body all the same, and why.
  write_file(dir / "bad.hlp", "+ a  3  0\r\n~a\r\nx\r\n");
  api::Error error;
  EXPECT_EQ(source_of(dir / "bad.hlp", error), "~a\r\nx\r\n");
  EXPECT_EQ(error.status, QUENDRAL_NO_SOURCE);
  EXPECT_EQ(source_of(dir / "missing.hlp", error), "");
  EXPECT_EQ(error.status, QUENDRAL_CANNOT_OPEN);
}

// A source is given back only when it builds the file byte for byte: an
// index that the body gives, in a layout quendral never writes, is no
// reason to pass one off; and what the source refuses, the check says.
TEST(ReaderApi, SourceAndCheckAgreeOnFilesNoSourceBuilds) {
  TempDir dir;
  const std::string no_source = "no help source builds this file byte for byte";
  std::string bare = read_file(build_help(dir, "~a\nx\n"));
  bare.erase(bare.rfind("\r\n"), 1);  // the last line ended by a line feed alone
  struct Case {
    const char* what;
    std::string file;
    bool rebuilds;
  } cases[] = {
      {"as built", read_file(build_help(dir, "~a\nx\n")), true},
      {"without blocks, CR LF throughout", "plain\r\nline\r\n", true},
      {"without blocks, a line feed alone", "plain\nline\r\n", false},
      {"single blanks between the columns", "+ a 3 1\r\n~a\r\nx\r\n", false},
      {"a line ended by a line feed alone", bare, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "given.hlp", c.file);
    std::string body =
        c.file.substr(c.file.find('~') == std::string::npos ? 0 : c.file.find('~'));
    api::Error error;
    std::string source = source_of(dir / "given.hlp", error);
    std::string from_memory;
    api::Error memory_error = api::source_of_memory(
        c.file, [&](std::string_view bytes) { from_memory += bytes; });
    EXPECT_EQ(from_memory, source);
    EXPECT_EQ(memory_error.status, error.status);
    EXPECT_EQ(memory_error.message, error.message);

    api::HelpFile help = api::HelpFile::open(dir / "given.hlp");
    ASSERT_TRUE(help);
    quendral_status status = QUENDRAL_CANNOT_READ;
    std::vector<api::Finding> findings = help.check(&status);
    EXPECT_EQ(status, QUENDRAL_OK);
    if (c.rebuilds) {
      EXPECT_FALSE(error) << error.message;
      write_file(dir / "again.txt", source);
      build_quietly(dir / "again.txt", dir / "again.hlp");
      EXPECT_EQ(read_file(dir / "again.hlp"), c.file);
      EXPECT_TRUE(findings.empty() || findings[0].text.rfind(no_source, 0) != 0);
    } else {
      EXPECT_EQ(source, body);
      EXPECT_EQ(error.status, QUENDRAL_NO_SOURCE);
      EXPECT_EQ(error.message,
                no_source + ": the help source written builds another help file");
      ASSERT_FALSE(findings.empty());
      EXPECT_EQ(findings[0].line, 1);
      EXPECT_EQ(findings[0].severity, QUENDRAL_WARNING);
      EXPECT_EQ(findings[0].text, no_source + ", so --source fails");
    }
  }
}

// A file without blocks larger than any help file with blocks builds itself
// as it stands: compared as it is read, in bounded memory, by name, by
// descriptor and from memory alike.
TEST(ReaderApi, GivesALargeFileWithoutBlocksBackWhole) {
  TempDir dir;
  std::string file;
  while (file.size() < std::size_t{10} * 1024 * 1024) {
    file += "A line of a large file without blocks.\r\n";
  }
  write_file(dir / "large.hlp", file);
  api::Error error;
  EXPECT_TRUE(source_of(dir / "large.hlp", error) == file);
  EXPECT_FALSE(error) << error.message;
  std::string from_memory;
  error =
      api::source_of_memory(file, [&](std::string_view bytes) { from_memory += bytes; });
  EXPECT_FALSE(error) << error.message;
  EXPECT_TRUE(from_memory == file);
  api::HelpFile help = api::HelpFile::open(dir / "large.hlp");
  ASSERT_TRUE(help);
  quendral_status status = QUENDRAL_CANNOT_READ;
  EXPECT_TRUE(help.check(&status).empty());
  EXPECT_EQ(status, QUENDRAL_OK);
}

}  // namespace
}  // namespace quendral::testing
