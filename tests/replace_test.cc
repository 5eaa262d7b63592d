// A help file is replaced whole or not at all: whole runs of the built tool
// over names that already stand for something, failing runs, and runs ended
// by a signal part way through.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpfile/help_file.h"
#include "tests/support/tool_process.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

#if !defined(_WIN32)
const std::string kOld = "+ old                            2      1\r\nold text\r\n";

// Every signal that ends a run: each must take the help file along.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};

// The user that a run as root drops to, so that permissions apply.
constexpr int kNobody = 65534;

struct stat status_of_path(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

unsigned mode_bits(const std::string& path) {
  return status_of_path(path).st_mode & 07777U;
}

std::string lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "x\n";
  return text;
}

// Runs the tool on `answers` and returns its wait status.
int run(const std::string& folder, const std::string& answers,
        const ProcessSetting& setting = {}) {
  ToolProcess tool(folder, setting);
  tool.write_input(answers);
  return tool.finish();
}

struct FailureCase {
  const char* what;
  std::string source_name;
  std::string source = {};  // written under source_name unless empty
  ProcessSetting setting = {};
};

#endif

// Every way a run fails once both files are open leaves an existing help
// file byte for byte and mode for mode as it was, a second link to it too,
// and a new name unused.
TEST(Replace, FailuresLeaveEverythingAsItWas) {
#if defined(_WIN32)
  GTEST_SKIP() << "its cases need a file size limit, /proc/self/mem and permission bits";
#else
  std::vector<FailureCase> cases = {
      {.what = "line numbers over the limit",
       .source_name = "BIG.TXT",
       .source = lines(32766) + "~a\n"},
      {.what = "a write past the file size limit",
       .source_name = "BIG.TXT",
       .source = lines(40000),
       .setting = {.file_size_limit = 1024}},
  };
  if (file_exists("/proc/self/mem")) {
    cases.push_back(
        {.what = "a help source that cannot be read", .source_name = "/proc/self/mem"});
  }
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.source.empty()) write_file(dir / c.source_name, c.source);
    write_file(dir / "KEEP.HLP", kOld);
    ASSERT_EQ(::chmod((dir / "KEEP.HLP").c_str(), 0640), 0);
    ASSERT_EQ(::link((dir / "KEEP.HLP").c_str(), (dir / "SECOND.HLP").c_str()), 0);
    ino_t inode = status_of_path(dir / "KEEP.HLP").st_ino;

    EXPECT_EQ(shell_status(run(dir.path(), c.source_name + " KEEP.HLP\n", c.setting)), 1);
    EXPECT_EQ(read_file(dir / "KEEP.HLP"), kOld);
    EXPECT_EQ(read_file(dir / "SECOND.HLP"), kOld);
    EXPECT_EQ(status_of_path(dir / "KEEP.HLP").st_ino, inode);
    EXPECT_EQ(mode_bits(dir / "KEEP.HLP"), 0640U);

    EXPECT_EQ(shell_status(run(dir.path(), c.source_name + " NEW.HLP\n", c.setting)), 1);
    EXPECT_FALSE(file_exists(dir / "NEW.HLP"));
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
  }
#endif
}

#if !defined(_WIN32)
struct ModeCase {
  unsigned existing;  // 0 for no file of that name
  int umask;
  unsigned expected;
};

#endif

// An existing help file keeps its permission bits whatever the umask; a new
// one gets 0666 less the umask, as open(2) gives it.
TEST(Replace, PermissionBits) {
#if defined(_WIN32)
  GTEST_SKIP() << "permission bits and the umask are POSIX's";
#else
  const ModeCase cases[] = {
      {0600, 022, 0600}, {0640, 077, 0640}, {0664, 077, 0664},
      {0606, 0, 0606},   {0660, 022, 0660}, {0, 022, 0644},
      {0, 027, 0640},    {0, 0, 0666},      {0, 0222, 0444},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << "existing " << c.existing << " umask " << c.umask);
    TempDir dir;
    write_file(dir / "TOPICS.TXT", kWorkedSource);
    if (c.existing != 0) {
      write_file(dir / "OUT.HLP", kOld);
      ASSERT_EQ(::chmod((dir / "OUT.HLP").c_str(), c.existing), 0);
    }
    EXPECT_EQ(shell_status(run(dir.path(), "TOPICS.TXT OUT.HLP\n", {.umask = c.umask})),
              0);
    EXPECT_EQ(read_file(dir / "OUT.HLP"), kWorkedHelp);
    EXPECT_EQ(mode_bits(dir / "OUT.HLP"), c.expected);
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
  }
#endif
}

TEST(Replace, OwnerAndGroupKeptByRoot) {
#if defined(_WIN32)
  GTEST_SKIP() << "owners and groups of files are POSIX's";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  write_file(dir / "OUT.HLP", kOld);
  ASSERT_EQ(::chown((dir / "OUT.HLP").c_str(), 4321, 8765), 0);
  EXPECT_EQ(shell_status(run(dir.path(), "TOPICS.TXT OUT.HLP\n")), 0);
  EXPECT_EQ(read_file(dir / "OUT.HLP"), kWorkedHelp);
  EXPECT_EQ(status_of_path(dir / "OUT.HLP").st_uid, 4321U);
  EXPECT_EQ(status_of_path(dir / "OUT.HLP").st_gid, 8765U);
#endif
}

// The new help file takes the place of the file the link leads to, in that
// file's folder; the link stays a link, leading to it.
TEST(Replace, SymbolicLinkKeepsLeadingToTheHelpFile) {
#if defined(_WIN32)
  GTEST_SKIP() << kNeedsSymlink;
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  ASSERT_EQ(::mkdir((dir / "SUB").c_str(), 0755), 0);
  write_file(dir / "SUB/REAL.HLP", kOld);
  ASSERT_EQ(::symlink("SUB/REAL.HLP", (dir / "LINK.HLP").c_str()), 0);
  ASSERT_EQ(::symlink("LINK.HLP", (dir / "CHAIN.HLP").c_str()), 0);
  for (const char* name : {"LINK.HLP", "CHAIN.HLP"}) {
    SCOPED_TRACE(name);
    write_file(dir / "SUB/REAL.HLP", kOld);
    EXPECT_EQ(shell_status(run(dir.path(), std::string("TOPICS.TXT ") + name + "\n")), 0);
    EXPECT_TRUE(S_ISLNK(status_of_path(dir / "LINK.HLP").st_mode));
    EXPECT_TRUE(S_ISLNK(status_of_path(dir / "CHAIN.HLP").st_mode));
    EXPECT_EQ(read_file(dir / "LINK.HLP"), kWorkedHelp);
    EXPECT_EQ(read_file(dir / "SUB/REAL.HLP"), kWorkedHelp);
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(hidden_names(dir / "SUB"), std::vector<std::string>{});
  }
#endif
}

// A name too long to take the dot and the random letters as well: the
// temporary name keeps its first 200 bytes, cut before a whole UTF-8
// character, and the help file is still replaced, not written in place.
TEST(Replace, TemporaryNameCutAtAWholeCharacter) {
#if defined(_WIN32)
  GTEST_SKIP() << "the name length limit tested is NAME_MAX of a POSIX folder";
#else
  TempDir dir;
  std::string e_acute = "\xc3\xa9";
  std::string name = "a";
  for (int i = 0; i < 125; ++i) name += e_acute;
  write_file(dir / name, kOld);
  std::optional<HelpFile> help = open_help_file(dir / name, std::nullopt);
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->replacement.in_place());
  std::vector<std::string> temporary = hidden_names(dir.path());
  ASSERT_EQ(temporary.size(), 1U);
  std::string kept = "a";
  for (int i = 0; i < 99; ++i) kept += e_acute;
  EXPECT_EQ(temporary[0].substr(0, temporary[0].size() - kTemporaryNameRandom),
            "." + kept + ".");
  discard_help_file(*help);
  EXPECT_EQ(read_file(dir / name), kOld);
#endif
}

// Another name of the old file keeps the old help file.
TEST(Replace, SecondHardLinkKeepsTheOldContent) {
#if defined(_WIN32)
  GTEST_SKIP() << "the second name's content is read through its mode and inode";
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  write_file(dir / "OUT.HLP", kOld);
  ASSERT_EQ(::link((dir / "OUT.HLP").c_str(), (dir / "SECOND.HLP").c_str()), 0);
  EXPECT_EQ(shell_status(run(dir.path(), "TOPICS.TXT OUT.HLP\n")), 0);
  EXPECT_EQ(read_file(dir / "OUT.HLP"), kWorkedHelp);
  EXPECT_EQ(read_file(dir / "SECOND.HLP"), kOld);
#endif
}

// A folder that takes no new entry, with a help file in it that may be
// written: written in place. A failure known before the first byte (too many
// lines) keeps the file byte for byte; one while writing (a size limit
// between the index and the body) leaves it empty, since its name cannot be
// removed there. Run as nobody from a copy of the tool that nobody can reach,
// wherever the build lies.
TEST(Replace, InPlaceWhereTheFolderTakesNoNewEntry) {
#if defined(_WIN32)
  GTEST_SKIP() << "a folder closed to new entries (mode 0555) is POSIX's";
#else
  TempDir dir;
  ToolCopy copy;
  ProcessSetting setting;
  setting.program = copy.program();
  if (::geteuid() == 0) {
    if (!copy.runs_as(kNobody)) {
      GTEST_SKIP() << "the user nobody may not search the system's temporary folder";
    }
    // Root writes any folder: the tool runs as nobody, who may search the way.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    setting.user = kNobody;
  }
  const std::string folder = dir / "RO";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  write_file(folder + "/TOPICS.TXT", kWorkedSource);
  write_file(folder + "/BIG.TXT", lines(32766) + "~a\n");
  write_file(folder + "/OUT.HLP", kOld);
  ASSERT_EQ(::chmod((folder + "/OUT.HLP").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ino_t inode = status_of_path(folder + "/OUT.HLP").st_ino;

  EXPECT_EQ(shell_status(run(folder, "TOPICS.TXT OUT.HLP\n", setting)), 0);
  EXPECT_EQ(read_file(folder + "/OUT.HLP"), kWorkedHelp);
  EXPECT_EQ(status_of_path(folder + "/OUT.HLP").st_ino, inode);

  EXPECT_EQ(shell_status(run(folder, "BIG.TXT OUT.HLP\n", setting)), 1);
  EXPECT_EQ(read_file(folder + "/OUT.HLP"), kWorkedHelp);

  ProcessSetting limited = setting;
  limited.file_size_limit = static_cast<long>(kWorkedHelp.find("Intro"));
  EXPECT_EQ(shell_status(run(folder, "TOPICS.TXT OUT.HLP\n", limited)), 1);
  EXPECT_EQ(read_file(folder + "/OUT.HLP"), "");
  EXPECT_EQ(hidden_names(folder), std::vector<std::string>{});
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
#endif
}

// A file that no path names, through /proc/self/fd: written in place. It is
// emptied when the help file is discarded after its first byte went out, and
// kept as it was when discarded before.
TEST(Replace, FileWithoutAFolderIsWrittenInPlace) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file no folder names is reached through /proc/self/fd";
#else
  TempDir dir;
  write_file(dir / "FILE", kOld);
  int fd = ::open((dir / "FILE").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::unlink((dir / "FILE").c_str()), 0);
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  struct Ending {
    const char* what;
    std::string_view piece;
    bool written_out;
    bool kept;
    off_t size;
  };
  const Ending kEndings[] = {
      {"discarded before a byte went out", "text\n", false, false, off_t(kOld.size())},
      {"closed", "text\n", false, true, 6},
      {"discarded after the first byte", "text\n", true, false, 0},
      {"closed with nothing written", "", false, true, 0},
  };
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.what);
    write_file(name, kOld);
    std::optional<HelpFile> help = open_help_file(name, std::nullopt);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->replacement.in_place());
    write_piece(*help, ending.piece);
    if (ending.written_out) write_out_held(*help);
    if (ending.kept) {
      EXPECT_TRUE(close_help_file(*help));
    } else {
      discard_help_file(*help);
    }
    struct stat st = {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, ending.size);
  }
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
  ::close(fd);
#endif
}

// The console's own file: the transcript would be written into the help
// file, or the help file over the answers still being read. Refused like any
// name that cannot be created, and asked again.
TEST(Replace, ConsoleFilesAreRefused) {
#if defined(_WIN32)
  GTEST_SKIP() << "the console files refused are /dev/tty and pseudo-terminals";
#else
  struct ConsoleCase {
    const char* what;
    int stream;
    std::string name;
  };
  const ConsoleCase cases[] = {
      {"standard output's file by its name", 1, "LOG.TXT"},
      {"standard output's file through /dev/stdout", 1, "/dev/stdout"},
      {"standard output's file by another link", 1, "SECOND.TXT"},
      {"standard error's file by its name", 2, "LOG.TXT"},
      {"standard error's file through /dev/stderr", 2, "/dev/stderr"},
      {"standard input's file by its name", 0, "LOG.TXT"},
      {"standard input's file through /dev/stdin", 0, "/dev/stdin"},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "TOPICS.TXT", kWorkedSource);
    const std::string answers = "TOPICS.TXT " + c.name + " TOPICS.OUT\n";
    write_file(dir / "LOG.TXT", c.stream == 0 ? answers : "");
    int log = ::open((dir / "LOG.TXT").c_str(),
                     (c.stream == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    ASSERT_GE(log, 0);
    ASSERT_EQ(::link((dir / "LOG.TXT").c_str(), (dir / "SECOND.TXT").c_str()), 0);
    ProcessSetting setting;
    (c.stream == 0   ? setting.input
     : c.stream == 1 ? setting.output
                     : setting.error) = log;
    ToolProcess tool(dir.path(), setting);
    if (c.stream != 0) tool.write_input(answers);
    EXPECT_EQ(shell_status(tool.finish()), 0);
    ::close(log);
    std::string refused =
        "\r\nWhat output file name do you want? \r\nFile [ " + c.name +
        " ] could not be created.\r\nWhat output file name do you want? ";
    std::string console = c.stream == 1 ? read_file(dir / "LOG.TXT") : tool.output();
    EXPECT_NE(console.find(refused), std::string::npos) << console;
    EXPECT_NE(console.find("\r\nFinished.\r\n\r\n"), std::string::npos);
    EXPECT_EQ(read_file(dir / "TOPICS.OUT"), kWorkedHelp);
    if (c.stream != 1) {
      EXPECT_EQ(read_file(dir / "LOG.TXT"), c.stream == 0 ? answers : "");
    }
  }
#endif
}

#if !defined(_WIN32)
// Signals part way through a build of a large source. The tool is stopped
// once it says that it writes the body, and the signal goes in only if the
// help file is then still being written; a machine too fast for that gets a
// larger source.
constexpr std::size_t kSignalSourceLines[] = {200'000, 800'000, 3'200'000};
// A line of the generated source: one piece, its line end written as CR LF.
const std::string kSignalLine = std::string(70, 'x') + "\n";

struct Caught {
  bool part_way = false;
  int status = -1;
};

Caught interrupt_part_way(const std::string& folder, const std::string& answers,
                          int signal, std::size_t help_bytes) {
  ToolProcess tool(folder);
  tool.write_input(answers);
  Caught caught;
  // A label-free source's body is written while its labels are counted.
  EXPECT_TRUE(tool.read_until("\r\nCounting Labels.."));
  if (!tool.stop()) return caught;
  std::vector<std::string> temporary = hidden_names(folder);
  struct stat st = {};
  caught.part_way = temporary.size() == 1 &&
                    ::stat((folder + "/" + temporary[0]).c_str(), &st) == 0 &&
                    static_cast<std::size_t>(st.st_size) < help_bytes;
  if (caught.part_way) tool.send(signal);
  tool.send(SIGCONT);
  caught.status = tool.finish();
  return caught;
}
#endif

TEST(Replace, SignalPartWayLeavesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX signals; Windows' console events are windows_console_session's";
#else
  TempDir dir;
  std::string source;
  for (std::size_t count : kSignalSourceLines) {
    source.reserve(count * kSignalLine.size());
    while (source.size() < count * kSignalLine.size()) source += kSignalLine;
    write_file(dir / "BIG.TXT", source);
    const std::size_t help_bytes = count * (kSignalLine.size() + 1);
    bool all_caught = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      for (const char* name : {"KEEP.HLP", "NEW.HLP"}) {
        SCOPED_TRACE(::testing::Message()
                     << "signal " << signal << ", " << name << ", " << count << " lines");
        write_file(dir / "KEEP.HLP", kOld);
        ::unlink((dir / "NEW.HLP").c_str());
        Caught caught = interrupt_part_way(
            dir.path(), std::string("BIG.TXT ") + name + "\n", signal, help_bytes);
        EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
        if (!caught.part_way) {
          all_caught = false;
          continue;
        }
        EXPECT_EQ(shell_status(caught.status), 128 + signal);
        EXPECT_EQ(read_file(dir / "KEEP.HLP"), kOld);
        EXPECT_FALSE(file_exists(dir / "NEW.HLP"));
      }
    }
    if (all_caught) return;
  }
  ADD_FAILURE() << "the build was over before the tool could be stopped part way";
#endif
}

// Before the output name is answered there is nothing to remove: the signal
// ends the tool all the same.
TEST(Replace, SignalAtThePromptEndsTheTool) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX signals; Windows' console events are windows_console_session's";
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(signal);
    ToolProcess tool(dir.path());
    tool.write_input("TOPICS.TXT\n");
    ASSERT_TRUE(tool.read_until("What output file name do you want? "));
    tool.send(signal);
    EXPECT_EQ(shell_status(tool.finish()), 128 + signal);
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
  }
#endif
}

// A signal ignored when the tool starts is someone's wish, nohup's or a
// shell's for a background job: it stays ignored, and the build goes on.
TEST(Replace, SignalIgnoredAtTheStartStaysIgnored) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX signals; Windows' console events are windows_console_session's";
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(signal);
    ::unlink((dir / "OUT.HLP").c_str());
    ToolProcess tool(dir.path(), {.ignored_signal = signal});
    tool.write_input("TOPICS.TXT\n");
    ASSERT_TRUE(tool.read_until("What output file name do you want? "));
    tool.send(signal);
    tool.write_input("OUT.HLP\n");
    EXPECT_EQ(shell_status(tool.finish()), 0);
    ASSERT_TRUE(file_exists(dir / "OUT.HLP"));
    EXPECT_EQ(read_file(dir / "OUT.HLP"), kWorkedHelp);
  }
#endif
}

// With SIGPIPE ignored, a console that nobody reads only loses its messages:
// the help file is still built.
TEST(Replace, IgnoredSigpipeWithAConsoleNobodyReads) {
#if defined(_WIN32)
  GTEST_SKIP() << "SIGPIPE is POSIX's";
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  ToolProcess tool(dir.path(), {.output = ends[1], .ignored_signal = SIGPIPE});
  ::close(ends[1]);
  tool.write_input("TOPICS.TXT OUT.HLP\n");
  EXPECT_EQ(shell_status(tool.finish()), 0);
  ASSERT_TRUE(file_exists(dir / "OUT.HLP"));
  EXPECT_EQ(read_file(dir / "OUT.HLP"), kWorkedHelp);
#endif
}

}  // namespace
}  // namespace quendral::testing
