// The help file: record layout, piece translation, the holding area and
// failed writes.
#include "helpfile/help_file.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/line_ends.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

const std::size_t kHoldSizes[] = {1, 2, 3, 512};

// The bytes that `write` leaves in a fresh help file with the given holding
// area.
std::string written(std::size_t hold_size, const std::function<void(HelpFile&)>& write) {
  TempDir dir;
  std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt, hold_size);
  if (!help) throw std::runtime_error("cannot open the help file");
  write(*help);
  EXPECT_TRUE(close_help_file(*help));
  return read_file(dir / "help");
}

struct RecordCase {
  std::string name;
  std::int64_t start;
  std::int64_t count;
  std::string bytes;
};

const std::string kName25 = "abcdefghijklmnopqrstuvwxy";
const std::string kName30 = "abcdefghijklmnopqrstuvwxyz0123";
const std::string kName78(78, 'n');

const RecordCase kRecordCases[] = {
    {"intro", 4, 12,
     "+ intro" + std::string(20, ' ') + "  " + "    4" + "  " + "   12\r\n"},
    {kName25, 1, 0, "+ " + kName25 + "  " + "    1" + "  " + "    0\r\n"},
    {kName30, 35, 2, "+ " + kName30 + "  " + "   35" + "  " + "    2\r\n"},
    {kName78, 3, 1, "+ " + kName78 + "      3      1\r\n"},
    {"", 3, 1, "+ " + std::string(25, ' ') + "      3      1\r\n"},
    {"a", 32767, 0, "+ a" + std::string(24, ' ') + "  32767      0\r\n"},
    {"b", 3, 32767, "+ b" + std::string(24, ' ') + "      3  32767\r\n"},
    {"\x80\xff", 9, 9, "+ \x80\xff" + std::string(23, ' ') + "      9      9\r\n"},
    // Numbers on each side of the column's width, written whole.
    {"w", 99999, 10, "+ w" + std::string(24, ' ') + "  99999     10\r\n"},
    {"w", 100000, 1234567890123,
     "+ w" + std::string(24, ' ') + "  100000  1234567890123\r\n"},
    {"w", -7, 9223372036854775807,
     "+ w" + std::string(24, ' ') + "     -7  9223372036854775807\r\n"},
};

TEST(HelpFile, RecordLayout) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    for (std::size_t hold : kHoldSizes) {
      EXPECT_EQ(written(hold,
                        [&](HelpFile& help) {
                          write_record(help, {c.name, c.start, c.count});
                        }),
                c.bytes)
          << "hold " << hold;
    }
  }
  // The lengths the format fixes, independent of how the bytes above were typed.
  EXPECT_EQ(kRecordCases[0].bytes.size(), 43u);
  EXPECT_EQ(kRecordCases[1].bytes.size(), 43u);
  EXPECT_EQ(kRecordCases[2].bytes.size(), 48u);
  EXPECT_EQ(kRecordCases[2].bytes.substr(34, 5), "   35");  // columns 35 to 39
  EXPECT_EQ(kRecordCases[2].bytes.substr(41, 5), "    2");  // columns 42 to 46
  EXPECT_EQ(kRecordCases[3].bytes.size(), 78u + 18u);
  EXPECT_EQ(kRecordCases[4].bytes.size(), 43u);
}

TEST(HelpFile, PiecesGetCrLfAndNothingElse) {
  for (std::size_t hold : kHoldSizes) {
    SCOPED_TRACE(hold);
    EXPECT_EQ(written(hold,
                      [](HelpFile& help) {
                        write_piece(help, "a\n");
                        write_piece(help, "b\rc\n");      // lone CR kept
                        write_piece(help, "d\r\n");       // CR before LF: CR CR LF
                        write_piece(help, "cut at 79 ");  // continued by the next piece
                        write_piece(help, "and on\n");
                        write_piece(help, "\x01\x80\xff\t\n");
                        write_piece(help, "");
                        write_piece(help, "no line end");
                      }),
              "a\r\nb\rc\r\nd\r\r\ncut at 79 and on\r\n\x01\x80\xff\t\r\nno line end");
    EXPECT_EQ(written(hold, [](HelpFile&) {}), "");
  }
}

// Line feeds land on every edge of every holding area size, and the file
// must come out the same as if written in one piece.
// Every form this processor runs writes what a plain replace would, at
// every length and line feed density around its 8- and 16-byte steps, and
// nothing past twice the input.
TEST(LineEnds, EveryFormWritesCrLfAndNothingPastTwiceTheInput) {
  std::mt19937 random(20261213);
  constexpr char kGuard = '#';
  for (int round = 0; round < 400; ++round) {
    std::size_t size = round < 100 ? static_cast<std::size_t>(round) : random() % 300;
    unsigned line_feeds_in = 1 + round % 5;  // one byte in this many is a line feed
    std::string bytes(size, 'x');
    for (char& c : bytes)
      c = random() % line_feeds_in == 0 ? '\n' : "a\r\0~"[random() % 4];
    std::string expected;
    for (char c : bytes) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (LineEndForm form : kLineEndForms) {
      if (!can_run(form)) continue;
      SCOPED_TRACE(std::string(name_of(form)) + ", round " + std::to_string(round));
      std::string out(2 * size + 32, kGuard);
      char* end = put_crlf(form, out.data(), bytes.data(), bytes.size());
      ASSERT_EQ(std::string(out.data(), end), expected);
      ASSERT_EQ(out.find_first_not_of(kGuard, 2 * size), std::string::npos);
    }
  }
}

// The forced runs of the tests (QUENDRAL_LINE_ENDS) must get the form they
// name, or they prove nothing about it.
TEST(LineEnds, TheNamedFormIsChosen) {
  const char* wanted = std::getenv("QUENDRAL_LINE_ENDS");
  if (wanted == nullptr) GTEST_SKIP() << "no form named";
  EXPECT_EQ(name_of(chosen_line_end_form()), wanted);
}

TEST(HelpFile, LongHelpFileThroughSmallHoldingAreas) {
  std::string expected;
  auto write_sample = [&expected](HelpFile& help, bool note) {
    for (int i = 0; i < 40; ++i) {
      std::string name = "topic" + std::to_string(i);
      write_record(help, {name, 41 + 3 * i, i});
      if (note) expected += index_record(name, 41 + 3 * i, i);
    }
    for (int i = 0; i < 60; ++i) {
      std::string piece = std::string(static_cast<std::size_t>(i % 7), 'x') + "\n";
      if (i % 5 == 0) piece.insert(0, 1, '\r');
      if (i % 11 == 0) piece.pop_back();
      write_piece(help, piece);
      if (note) expected += with_crlf(piece);
    }
  };
  TempDir dir;
  std::optional<HelpFile> reference = open_help_file(dir / "reference", std::nullopt);
  ASSERT_TRUE(reference);
  write_sample(*reference, true);
  ASSERT_TRUE(close_help_file(*reference));
  ASSERT_GT(expected.size(), 1024u);
  EXPECT_EQ(read_file(dir / "reference"), expected);

  for (std::size_t hold : {1, 2, 3, 511, 512, 513}) {
    EXPECT_EQ(written(hold, [&](HelpFile& help) { write_sample(help, false); }), expected)
        << "hold " << hold;
  }
}

TEST(HelpFile, FailedWritesAreFlaggedAndCloseSaysSo) {
#if defined(_WIN32)
  GTEST_SKIP() << "no device on Windows that fails every write, as /dev/full does";
#else
  for (std::size_t hold : kHoldSizes) {
    SCOPED_TRACE(hold);
    std::optional<HelpFile> help = open_help_file("/dev/full", std::nullopt, hold);
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->is_regular);
    write_record(*help, {"a", 3, 1});
    write_piece(*help, "text\n");
    EXPECT_FALSE(close_help_file(*help));
    EXPECT_TRUE(help->write_failed());
  }
#endif
}

// An existing file is emptied and used unless no one may write it; root may
// open any of them, so the tool itself must tell them apart.
TEST(HelpFile, ExistingFileIsRefusedOnlyWithoutAnyWriteBit) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "permission bits for owner, group and others are POSIX's; the read-only "
         "attribute is HelpFile.ReadOnlyAttributeIsRefused's";
#else
  struct Case {
    ::mode_t mode;
    bool taken;
  };
  const Case kCases[] = {{0444, false}, {0400, false}, {0000, false}, {0644, true},
                         {0464, true},  {0446, true},  {0200, true}};
  const bool root = ::geteuid() == 0;
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.mode));
    // Without root the system refuses a file whose owner may not write it.
    if (!root && (c.mode & S_IWUSR) == 0 && c.taken) continue;
    const std::string name = dir / "help";
    write_file(name, "old help file");
    ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
    std::optional<HelpFile> help = open_help_file(name, std::nullopt);
    EXPECT_EQ(help.has_value(), c.taken);
    if (help) {
      EXPECT_TRUE(close_help_file(*help));
    }
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    EXPECT_EQ(read_file(name), c.taken ? "" : "old help file");
    ::unlink(name.c_str());
  }
#endif
}

// The help source is never the help file, by whatever name it is reached;
// it is left as it was.
TEST(HelpFile, TheFileToKeepIsRefusedByAnyName) {
  TempDir dir;
  write_file(dir / "source", "~a\r\n");
  ASSERT_TRUE(make_hard_link(dir / "source", dir / "link"));
  std::optional<FileStatus> source = status_of(dir / "source");
  ASSERT_TRUE(source);
  for (const std::string& name : {dir / "source", dir / "link", dir / "./source"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(open_help_file(name, source->identity));
    EXPECT_EQ(read_file(dir / "source"), "~a\r\n");
  }
  // Any other file is taken.
  std::optional<HelpFile> other = open_help_file(dir / "other", source->identity);
  ASSERT_TRUE(other);
  EXPECT_TRUE(close_help_file(*other));
}

// Every byte was written, but the close failed: the help file cannot be
// trusted, and its close must say so.
TEST(HelpFile, FailedCloseIsFlagged) {
  TempDir dir;
  std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt);
  ASSERT_TRUE(help);
  // Closing the descriptor behind the help file's back makes its own close
  // fail (EBADF), with nothing held to write first.
#if defined(_WIN32)
  ASSERT_NE(::CloseHandle(reinterpret_cast<HANDLE>(help->file.native())), 0);
#else
  ASSERT_EQ(::close(help->file.native()), 0);
#endif
  EXPECT_FALSE(close_help_file(*help));
  EXPECT_TRUE(help->write_failed());
}

TEST(HelpFile, DeviceIsUsedAsItIs) {
  std::optional<HelpFile> help = open_help_file(kNullDevice, std::nullopt);
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->is_regular);
  write_piece(*help, "text\n");
  EXPECT_TRUE(close_help_file(*help));
}

}  // namespace
}  // namespace quendral::testing
