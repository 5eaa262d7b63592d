// Failed reads, sources that change between the two reads, allocation
// failure and the body's two paths, at the build level: the help source
// reads from memory that fails at a chosen byte, at every byte of a few
// small sources and at block sizes that put every byte on a block edge.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/byte_source.h"
#include "helpsource/help_source.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

using namespace std::string_literals;

const std::size_t kBlockSizes[] = {1, 2, 3, kDefaultBlockSize};

struct Fixture {
  const char* what;
  std::string bytes;
  bool verbatim;  // the body is the text's bytes: the system's copy may take it
};

const Fixture kFixtures[] = {
    {"CR LF", "~a\r\nx\r\n~b\r\ny\r\n", true},
    {"LF only", "~a\nx\n~b\ny\n", false},
    {"lone CR, CR at the end", "~a\r\nx\ry\r\nz\r", true},
    // At block sizes 2 and 3 the CR of a pair ends a block.
    {"CR CR LF across block edges", "~ab\r\n\r\r\nc\r\n~\r\n", true},
    {"Ctrl-Z", "~a\r\nx\r\n\x1a~b\r\ny\n", true},
    {"CR before Ctrl-Z", "~a\r\nx\r\x1a\n", true},
    {"NUL", "~a\r\nx\0y\r\n~b\0c\r\n"s, false},
};

MemoryBytes& memory_of(HelpSource& source) {
  return std::get<MemoryBytes>(source.byte_source());
}

HelpSource failing_at(const std::string& bytes, std::uint64_t fail_at,
                      std::size_t block_size) {
  return HelpSource::over(MemoryBytes{bytes, 0, fail_at}, block_size);
}

// The pieces the reader hands out before a failure at `fail_at`: those of the
// bytes before it, but for a CR that ends them, which is held back to see
// whether a line feed follows and so never comes.
std::vector<ModelPiece> pieces_before(const std::string& bytes, std::uint64_t fail_at) {
  std::string read = bytes.substr(0, fail_at);
  if (!read.empty() && read.back() == '\r') read.pop_back();
  return model_help_file(read).pieces;
}

void expect_pieces_then_failure(HelpSource& source,
                                const std::vector<ModelPiece>& pieces) {
  LineBuffer line;
  for (const ModelPiece& piece : pieces) {
    line.fill('#');
    ASSERT_TRUE(source.read_piece(line));
    EXPECT_EQ(std::string(line.data(), piece.bytes.size()), piece.bytes);
    EXPECT_EQ(line[piece.bytes.size()], '\0');
    EXPECT_FALSE(source.at_end());
  }
  for (int again = 0; again < 2; ++again) {
    line.fill('#');
    LineBuffer before = line;
    EXPECT_FALSE(source.read_piece(line));
    EXPECT_EQ(line, before) << "a read that yields nothing changed the line buffer";
    EXPECT_TRUE(source.read_failed());
    EXPECT_FALSE(source.at_end()) << "a failed read taken for the end of the text";
  }
}

// Up to the failing byte the pieces are what the bytes before it give; then
// nothing, with the failure reported, in every pass until the source reads
// again.
TEST(ReadFailure, PiecesUpToTheFailingByteAtEveryByte) {
  for (const Fixture& f : kFixtures) {
    HelpFileModel whole = model_help_file(f.bytes);
    for (std::size_t block : kBlockSizes) {
      for (std::uint64_t fail_at = 0; fail_at <= whole.text_bytes; ++fail_at) {
        SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block) +
                     ", failing at " + std::to_string(fail_at));
        HelpSource source = failing_at(f.bytes, fail_at, block);
        std::vector<ModelPiece> pieces = pieces_before(f.bytes, fail_at);
        expect_pieces_then_failure(source, pieces);
        source.rewind();
        EXPECT_FALSE(source.read_failed());
        expect_pieces_then_failure(source, pieces);

        memory_of(source).fail_at = MemoryBytes::kNever;
        source.rewind();
        LineBuffer line;
        for (const ModelPiece& piece : whole.pieces) {
          ASSERT_TRUE(source.read_piece(line));
          EXPECT_EQ(std::string(line.data(), piece.bytes.size()), piece.bytes);
        }
        EXPECT_FALSE(source.read_piece(line));
        EXPECT_TRUE(source.at_end());
        EXPECT_FALSE(source.read_failed());
      }
    }
  }
}

// A failure anywhere in the text stops the build before the label count and
// writes nothing. Past a Ctrl-Z nothing is read, so nothing fails.
TEST(ReadFailure, CensusFailureAtEveryByte) {
  for (const Fixture& f : kFixtures) {
    HelpFileModel model = model_help_file(f.bytes);
    for (std::size_t block : kBlockSizes) {
      for (std::uint64_t fail_at = 0; fail_at <= f.bytes.size(); ++fail_at) {
        SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block) +
                     ", failing at " + std::to_string(fail_at));
        HelpSource source = failing_at(f.bytes, fail_at, block);
        MemoryFile help;
        if (fail_at <= model.text_bytes) {
          // Written to a temporary file (the memory file is a real file on
          // Windows), the body read while the labels were counted may have
          // reached it; the programs discard it, as here, and the help file
          // keeps what it held. Written in place, nothing reached it.
          auto file = open_help_file(help.path(), source.identity(), kDefaultHoldSize);
          ASSERT_TRUE(file);
          QuietProgress progress;
          EXPECT_EQ(build_help_file(source, *file, progress),
                    BuildOutcome::source_unreadable);
          EXPECT_EQ(progress.labels, -1) << "labels counted after a failed read";
          if (writes_to_temporary_file(*file)) {
            discard_help_file(*file);
          } else {
            EXPECT_TRUE(close_help_file(*file));
          }
          EXPECT_EQ(read_file(help.path()), "");
        } else {
          QuietBuild built = build_quietly(source, help.path());
          EXPECT_TRUE(built.closed);
          EXPECT_EQ(built.outcome, BuildOutcome::written);
          EXPECT_EQ(built.help, model.help_file());
        }
      }
    }
  }
}

// Made to fail as the body step begins, the build reports the source
// unreadable, and whatever reached the help file is the model's up to there.
// The copy of verbatim text reads exactly the text's bytes, so a failure at
// its end is never met; the translation asks once more, to find the end.
TEST(ReadFailure, BodyFailureAtEveryByte) {
  for (const Fixture& f : kFixtures) {
    HelpFileModel model = model_help_file(f.bytes);
    ASSERT_EQ(model.body_is_text(), f.verbatim) << f.what;
    for (std::size_t block : kBlockSizes) {
      for (std::uint64_t fail_at = 0; fail_at <= f.bytes.size(); ++fail_at) {
        SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block) +
                     ", failing at " + std::to_string(fail_at));
        HelpSource source = failing_at(f.bytes, MemoryBytes::kNever, block);
        MemoryFile help;
        QuietBuild built = build_quietly(source, help.path(), kDefaultHoldSize,
                                         [&] { memory_of(source).fail_at = fail_at; });
        EXPECT_EQ(built.labels, model.labels());
        EXPECT_TRUE(built.closed);
        bool fails =
            fail_at < model.text_bytes || (fail_at == model.text_bytes && !f.verbatim);
        if (fails) {
          EXPECT_EQ(built.outcome, BuildOutcome::source_unreadable);
          EXPECT_EQ(built.help, model.help_file().substr(0, built.help.size()));
          EXPECT_GE(built.help.size(), model.index.size());
        } else {
          EXPECT_EQ(built.outcome, BuildOutcome::written);
          EXPECT_EQ(built.help, model.help_file());
        }
      }
    }
  }
}

// AddressSanitizer writes a report of every allocation it refuses, and a
// sanitized run must leave no report behind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsReported = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAllocationsReported = true;
#else
constexpr bool kAllocationsReported = false;
#endif
#else
constexpr bool kAllocationsReported = false;
#endif

// Without memory for the block or the holding area the reader goes a byte
// at a time and the help file takes each byte as it comes: the same help
// file either way.
TEST(ReadFailure, NoMemoryForTheBlockOrTheHoldingArea) {
  if (kAllocationsReported) GTEST_SKIP() << "the sanitizer reports refused allocations";
  constexpr std::size_t kNoSuchMemory = std::size_t{1} << 50;
  const BuildSizes kSizes[] = {
      {kNoSuchMemory, kDefaultHoldSize},
      {kDefaultBlockSize, kNoSuchMemory},
      {kNoSuchMemory, kNoSuchMemory},
  };
  for (const Fixture& f : kFixtures) {
    std::string expected = model_help_file(f.bytes).help_file();
    for (BuildSizes sizes : kSizes) {
      SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(sizes.block) +
                   ", hold " + std::to_string(sizes.hold));
      HelpSource memory = HelpSource::over(MemoryBytes{f.bytes}, sizes.block);
      MemoryFile help;
      QuietBuild built = build_quietly(memory, help.path(), sizes.hold);
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_TRUE(built.closed);
      EXPECT_EQ(built.help, expected);

      MemoryFile source(f.bytes);
      built = build_quietly(source.path(), help.path(), sizes);
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_EQ(built.help, expected);
    }
  }
}

// The index describes the text the census read: a source that changed
// before the body was read gives no help file.
TEST(ReadFailure, SourceChangedBetweenTheReads) {
#if defined(_WIN32)
  GTEST_SKIP()
      << "the changes are made by truncate(2) and told by the status change time, "
         "which Windows does not keep";
#else
  struct Change {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Change kChanges[] = {
      {"grown",
       [](const std::string& path) { write_file(path, read_file(path) + "~c\r\n"); }},
      {"shrunk",
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5), 0); }},
      {"emptied",
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }},
      // The same size and modification time, rewritten: only the status
      // change time, which no user can set, tells.
      {"rewritten, size and time put back",
       [](const std::string& path) {
         struct stat before = {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         std::string bytes = read_file(path);
         bytes[1] = bytes[1] == 'z' ? 'y' : 'z';
         write_file(path, bytes);
         const struct timespec back[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), back, 0), 0);
       }},
      // The same size, rewritten; its time tells.
      {"rewritten",
       [](const std::string& path) {
         std::string bytes = read_file(path);
         bytes[1] = 'z';
         write_file(path, bytes);
         const struct timespec past[2] = {{1, 0}, {1, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
       }},
  };
  TempDir dir;
  for (const Fixture& f : kFixtures) {
    for (std::size_t block : {std::size_t{1}, kDefaultBlockSize}) {
      for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block) + ", " +
                     change.what);
        write_file(dir / "source", f.bytes);
        std::optional<HelpSource> source = HelpSource::open(dir / "source", block);
        ASSERT_TRUE(source);
        QuietBuild built = build_quietly(*source, dir / "help", kDefaultHoldSize,
                                         [&] { change.make(dir / "source"); });
        EXPECT_EQ(built.labels, model_help_file(f.bytes).labels());
        EXPECT_EQ(built.outcome, BuildOutcome::source_changed);
      }
      SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block));
      for (int grow = 0; grow < 2; ++grow) {
        HelpSource memory = HelpSource::over(MemoryBytes{f.bytes}, block);
        MemoryFile help;
        QuietBuild built = build_quietly(memory, help.path(), kDefaultHoldSize, [&] {
          std::string& bytes = memory_of(memory).bytes;
          if (grow == 1) {
            bytes += "more\r\n";
          } else {
            bytes.resize(bytes.size() / 2);
          }
        });
        EXPECT_EQ(built.outcome, BuildOutcome::source_changed) << "grow " << grow;
      }
    }
  }
#endif
}

// A body pass that ends before the census's byte count, here at a Ctrl-Z
// that took a byte's place, is a change even where nothing else tells: a
// source in memory keeps no times.
TEST(ReadFailure, BodyEndingEarlyIsAChange) {
  const std::string kText = "~a\nxx\n~b\nyy\n";
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, kDefaultBlockSize}) {
    SCOPED_TRACE(block);
    HelpSource memory = HelpSource::over(MemoryBytes{kText}, block);
    MemoryFile help;
    QuietBuild built = build_quietly(memory, help.path(), kDefaultHoldSize,
                                     [&] { memory_of(memory).bytes[7] = '\x1a'; });
    EXPECT_EQ(built.outcome, BuildOutcome::source_changed);
  }
}

// Two versions written within one second differ in the nanoseconds of their
// modification time alone, where the file system keeps them.
TEST(ReadFailure, ModificationTimeKeepsItsNanoseconds) {
#if defined(_WIN32)
  GTEST_SKIP() << "utimensat(2) sets the nanoseconds; Windows keeps 100 ns steps";
#else
  TempDir dir;
  write_file(dir / "source", "~a\r\n");
  const struct timespec times[2] = {{1, 123'456'789}, {1, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "source").c_str(), times, 0), 0);
  std::optional<FileStatus> status = status_of(dir / "source");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->modified, 1'123'456'789);
#endif
}

// A label-free source written to a temporary file is read once: its body is
// written while its labels are counted, so a change after the census cannot
// reach the help file, which is the text as read. Written in place, the help
// file gets nothing before the census has passed, and the two reads remain,
// with their check. A source whose labels (or tildes, NULs, a Ctrl-Z) show
// only after its first blocks were written is written anew from the start.
TEST(ReadFailure, LabelFreeSourceIsReadOnceIntoATemporaryFile) {
  const Fixture kLabelFree[] = {
      {"CR LF", "ab\r\ncd\r\n" + std::string(100, 'e') + "\r\n", true},
      {"LF only", "ab\ncd\n\n", false},
      {"both line ends, CR at the end", "a\r\nb\nc\r\r\nd\r", false},
  };
  TempDir dir;
  for (const Fixture& f : kLabelFree) {
    std::string expected = model_help_file(f.bytes).help_file();
    for (std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, kDefaultBlockSize}) {
      SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block));
      write_file(dir / "source", f.bytes);
      std::optional<HelpSource> source = HelpSource::open(dir / "source", block);
      ASSERT_TRUE(source);
      QuietBuild built = build_quietly(*source, dir / "help", kDefaultHoldSize,
                                       [&] { write_file(dir / "source", "~x\r\n"); });
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_EQ(built.help, expected);

      write_file(dir / "source", f.bytes);
      source = HelpSource::open(dir / "source", block);
      ASSERT_TRUE(source);
#if !defined(_WIN32)
      // A memory file has no folder to take a temporary file: written in
      // place. Windows has no such file to name.
      MemoryFile in_place;
      built = build_quietly(*source, in_place.path(), kDefaultHoldSize,
                            [&] { write_file(dir / "source", "~x\r\n"); });
      EXPECT_EQ(built.outcome, BuildOutcome::source_changed);
#endif
    }
  }
  const Fixture kLateLabels[] = {
      {"a label after some blocks", std::string(40, 'x') + "\r\n~a\r\nb\n", false},
      {"a tilde, no label", std::string(40, 'x') + "\r\ny~\r\n", true},
      {"a NUL after some blocks", std::string(40, 'x') + "\ny\0z\n"s, false},
      {"a Ctrl-Z after some blocks, a label behind it",
       std::string(40, 'x') + "\r\nb\x1a~c\r\n", true},
  };
  for (const Fixture& f : kLateLabels) {
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
      SCOPED_TRACE(std::string(f.what) + ", block " + std::to_string(block));
      write_file(dir / "source", f.bytes);
      std::optional<HelpSource> source = HelpSource::open(dir / "source", block);
      ASSERT_TRUE(source);
      QuietBuild built = build_quietly(*source, dir / "help", 4);
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_EQ(built.help, model_help_file(f.bytes).help_file());
    }
  }
}

struct FactsCase {
  const char* what;
  std::string bytes;
  std::uint64_t text_bytes;
  bool verbatim;
};

const FactsCase kFactsCases[] = {
    {"CR LF only", "~a\r\nx\r\n", 7, true},
    {"LF only", "~a\nx\n", 5, false},
    {"mixed", "~a\r\nx\ny\r\n", 9, false},
    {"LF first", "\n~a\r\n", 5, false},
    {"lone CR", "a\rb\r\n", 5, true},
    {"CR at the end of the file", "a\r\nb\r", 5, true},
    {"NUL", "a\0b\r\n"s, 5, false},
    {"Ctrl-Z mid-file, LF and NUL after it", "a\r\nb\x1a\n\0"s, 4, true},
    {"empty", "", 0, true},
};

// The census's facts choose the body's path: verbatim text is copied as the
// file holds it, anything else is translated. Both give the model's bytes,
// into a regular file, into a terminal, where the system's copy is refused
// and the ordinary copy must take over, and into the null device.
TEST(ReadFailure, BodyPathChosenByTheTextAndBothGiveTheModel) {
#if defined(_WIN32)
  // No pseudo-terminal on Windows: the regular file and NUL only.
  std::optional<int> terminal;
#else
  std::optional<PseudoTerminal> terminal;
  try {
    terminal.emplace();
  } catch (const std::runtime_error&) {
  }
#endif
  for (const FactsCase& c : kFactsCases) {
    HelpFileModel model = model_help_file(c.bytes);
    for (std::size_t block : kBlockSizes) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      HelpSource memory = HelpSource::over(MemoryBytes{c.bytes}, block);
      Census census = count_labels(memory);
      EXPECT_EQ(census.text.bytes, c.text_bytes);
      EXPECT_EQ(body_is_verbatim(census.text), c.verbatim);

      MemoryFile source(c.bytes);
      MemoryFile help;
      QuietBuild built = build_quietly(source.path(), help.path(), {block, block});
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_EQ(built.help, model.help_file());
      built = build_quietly(source.path(), kNullDevice, {block, block});
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_TRUE(built.closed);
#if !defined(_WIN32)
      if (terminal) {
        built = build_quietly(source.path(), terminal->name(), {block, block});
        EXPECT_EQ(built.outcome, BuildOutcome::written);
        std::string expected = model.help_file();
        // Only what was written is waited for, a few seconds at the most.
        if (built.outcome == BuildOutcome::written) {
          EXPECT_EQ(terminal->read(expected.size(), 5), expected);
        }
      }
#endif
    }
  }
  if (!terminal) GTEST_SKIP() << "no pseudo-terminal to write a help file to here";
}

// The system's copy reads the source at offsets of its own, leaving the
// file where the rewind put it; the ordinary copy reads it to the end of
// the text.
TEST(ReadFailure, SystemCopyTakesVerbatimTextToARegularFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "the system's copy is copy_file_range(2), which Windows has not";
#else
  const std::string text = "~a\r\nx\r\n";
  TempDir dir;
  write_file(dir / "source", text);
  write_file(dir / "probe", "");
  {
    Expected<FileHandle> opened = open_for_reading(dir / "source");
    ASSERT_TRUE(opened);
    FileHandle from = std::move(*opened);
    Expected<FileHandle> to = open_for_update(dir / "probe");
    ASSERT_TRUE(to);
    if (copy_file_range(from, 0, *to, text.size()) <= 0) {
      GTEST_SKIP() << "the system copies no file to another here";
    }
  }
  struct Case {
    const char* help;
    std::string bytes;
    off_t position_after;
  };
  const Case kCases[] = {
      {"help", text, 0},
      {"/dev/null", text, static_cast<off_t>(text.size())},
      {"help", "~a\nx\n", 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.help) + " from " + ::testing::PrintToString(c.bytes));
    write_file(dir / "source", c.bytes);
    std::optional<HelpSource> source = HelpSource::open(dir / "source");
    ASSERT_TRUE(source);
    std::string help = c.help[0] == '/' ? std::string(c.help) : dir / c.help;
    EXPECT_EQ(build_quietly(*source, help).outcome, BuildOutcome::written);
    const FileHandle* file = file_of(source->byte_source());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(::lseek(file->native(), 0, SEEK_CUR), c.position_after);
  }
#endif
}

}  // namespace
}  // namespace quendral::testing
