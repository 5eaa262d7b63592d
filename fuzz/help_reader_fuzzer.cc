// Reads arbitrary bytes as a help file, as quendral-view does, and checks
// what the reader promises: it never fails in any other way than a Result,
// holds no more than the format allows, gives each record's block with its
// count of lines or an error, finds the first record of a name, and gives
// the body back byte for byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"
#include "helpreader/check.h"
#include "helpreader/help_reader.h"
#include "platform/file.h"
#include "quendral/reader.hpp"
#include "viewer/view.h"

namespace quendral {
namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "help reader fuzzer: %s\n", what);
  std::abort();
}

bool shows_no_control_byte(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

struct Viewed {
  int status = 0;
  std::string out;
  std::string err;
};

Viewed view(const std::vector<std::string>& arguments) {
  Output out;
  Output err;
  Viewed viewed;
  viewed.status = run_view(arguments, out, err);
  viewed.out = out.text();
  viewed.err = err.text();
  // Each message is a line of its own, and shows no control byte.
  std::string_view messages = viewed.err;
  for (std::size_t end; (end = messages.find('\n')) != std::string_view::npos;) {
    require(shows_no_control_byte(messages.substr(0, end)),
            "a message shows a control byte");
    messages.remove_prefix(end + 1);
  }
  require(messages.empty(), "a message without its line end");
  return viewed;
}

// The library's interface on the same bytes: it opens exactly when the
// reader does, gives the same blocks, reads each with at most its count of
// lines, and gives the source back; every failure carries a message.
void check_public_api(std::string_view bytes, const HelpIndex* index) {
  namespace api = quendral::reader;
  api::Error error;
  api::HelpFile help = api::HelpFile::open_memory(bytes, &error);
  require(static_cast<bool>(help) == (index != nullptr), "the library opens otherwise");
  if (!help) {
    require(!error.message.empty() && error.status != QUENDRAL_OK,
            "a failure without why");
    return;
  }
  require(help.size() == index->records.size(), "the library lists other blocks");
  for (const api::Block& block : help.blocks()) {
    const HelpRecord& record = index->records[block.number];
    require(block.name == record.name && block.start == record.start &&
                block.lines == record.count,
            "a block of the library differs from its record");
    std::size_t lines = 0;
    api::Error read = help.read_lines(
        block,
        [&](std::string_view line) {
          (void)line;
          ++lines;
        },
        QUENDRAL_ESCAPE_CONTROLS);
    require(
        read ? !read.message.empty() : lines <= static_cast<std::size_t>(record.count),
        "a block read with more lines than its count");
    require(help.find(std::string(block.name))->number <= block.number,
            "lookup misses the first block of a name");
    require(help.close_names(std::string(block.name) + "x").size() <= kCloseNamesMax,
            "too many suggestions");
  }
  quendral_status status = QUENDRAL_OK;
  std::vector<api::Finding> findings = help.check(&status);
  api::Error source = api::source_of_memory(bytes, [](std::string_view) {});
  require(!source || !source.message.empty(), "a source failure without why");
  require(source.status != QUENDRAL_NO_SOURCE || !findings.empty(),
          "the check finds nothing where the library gives no source");
}

void check_one_input(std::string_view bytes) {
  FileHandle holder(::memfd_create("quendral-fuzz-reader", MFD_CLOEXEC));
  require(holder.is_open(), "memfd_create failed");
  require(write_all(holder, bytes.data(), bytes.size()), "cannot write the input");
  std::string path = "/proc/self/fd/" + std::to_string(holder.fd());

  Result<HelpIndex> opened = open_help_index(path);
  check_public_api(bytes, opened.ok() ? &opened.value() : nullptr);
  if (!opened.ok()) {
    require(!opened.error().message.empty(), "an error without a message");
    return;
  }
  const HelpIndex& index = opened.value();
  require(index.records.size() <= static_cast<std::size_t>(kIndexRecordsMax),
          "more records than an index holds");
  require(index.labels.size() == index.records.size(),
          "the index length does not match the label lines");
  require(index.labels.empty() || index.last_line <= kBlockLineMax,
          "more lines than a help file with blocks holds");
  for (const HelpRecord& record : index.records) {
    require(record.start <= kLineNumberMax && record.count <= kLineNumberMax,
            "a number above the format's");
    const HelpRecord* found = find_record(index, record.name);
    require(found != nullptr && found <= &record && found->name == record.name,
            "lookup misses the first record of a name");
    Result<std::vector<std::string>> lines = read_block(index, record);
    if (lines.ok()) {
      require(lines.value().size() == static_cast<std::size_t>(record.count),
              "a block of another length than its count");
    }
    require(close_names(index, record.name + "x").size() <= kCloseNamesMax,
            "too many suggestions");
  }
  std::vector<Finding> findings = check_help_file(index);
  for (std::size_t i = 1; i < findings.size(); ++i) {
    require(findings[i - 1].line <= findings[i].line, "findings out of line order");
  }

  Viewed source = view({"--source", path});
  // The body as it is; or the body with the cuts of NUL bytes put back, which
  // the viewer rebuilds and compares before it writes it; or, when no reading
  // gives the index, the body as it is and a failure.
  std::string_view body = std::string_view(bytes).substr(index.body_offset);
  require(source.status == kExitSuccess || source.status == kExitFailure,
          "--source ends with a usage error");
  require(source.out == body || (source.status == kExitSuccess &&
                                 source.out.find('\0') != std::string::npos),
          "--source is neither the body nor a source with its cuts put back");
  Viewed listing = view({path});
  require(listing.status == kExitSuccess, "listing fails");
  for (char c : listing.out) {
    require(c == '\n' || shows_no_control_byte(std::string_view(&c, 1)),
            "a listing shows a control byte");
  }
  Viewed checked = view({"--check", path});
  require(source.status == kExitSuccess || !checked.err.empty(),
          "--check finds nothing where --source finds no source");
}

}  // namespace
}  // namespace quendral

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quendral::check_one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
