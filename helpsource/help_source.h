// The help source read as MS-DOS text, in line pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpsource/bulk_scan.h"
#include "helpsource/byte_source.h"
#include "helpsource/limits.h"
#include "platform/file.h"
#include "platform/opened.h"

namespace quendral {

// A line piece followed by a NUL byte. The piece's text ends at its first NUL.
using LineBuffer = std::array<char, kLineBufferSize>;

std::string_view piece_text(const LineBuffer& line);

// What a pass has learned of the text so far; all of it once a read has
// yielded nothing.
struct TextFacts {
  // Bytes of the file read as text: every byte before the first Ctrl-Z.
  std::uint64_t bytes = 0;
  bool holds_nul = false;
  // A line feed without a CR before it.
  bool bare_line_feed = false;
  bool ctrl_z = false;
  // Lines (ended by a line feed, counted from 1) of the first NUL byte and of
  // the Ctrl-Z; 0 for none.
  std::int64_t first_nul_line = 0;
  std::int64_t ctrl_z_line = 0;
};

struct CopyResult {
  std::uint64_t copied = 0;
  bool write_failed = false;
};

// Hears of every block of text as the reader takes it in, before any piece
// of it is handed out: the blocks, one after another, are the text, each
// byte once, CR LF pairs whole within a block and nothing of a Ctrl-Z on.
class BlockWatcher {
 public:
  // `found` is the scan of the block: of the text, as far as text_end.
  virtual void take(const char* bytes, std::size_t size, const BlockFindings& found) = 0;

 protected:
  BlockWatcher() = default;
  BlockWatcher(const BlockWatcher&) = default;
  BlockWatcher& operator=(const BlockWatcher&) = default;
  ~BlockWatcher() = default;
};

// Reads the help source block by block and hands it out in line pieces: at
// most kPieceMax bytes, ending after a line feed. CR LF reads as a line feed,
// and the first Ctrl-Z ends the text in every pass.
class HelpSource {
 public:
  // Fails unless the name reaches a regular file that can be read: a pipe
  // cannot be read twice and a device may never end.
  static Opened<HelpSource> open(const std::string& name,
                                 std::size_t block_size = kDefaultBlockSize);
  // Reads bytes from where they stand; rewind goes to their first byte all
  // the same.
  static HelpSource over(ByteSource bytes, std::size_t block_size = kDefaultBlockSize);
  static HelpSource over(FileHandle file, std::size_t block_size = kDefaultBlockSize) {
    return over(FileBytes{std::move(file), std::nullopt}, block_size);
  }

  // Delivers the next piece into `line`; false, with `line` untouched, when
  // nothing is left or the file could not be read.
  bool read_piece(LineBuffer& line);
  // True only once a read has found the end of the text: the next read then
  // yields nothing. False does not promise another piece.
  bool at_end() const { return at_end_; }
  // True when a read of the file failed since the last rewind.
  bool read_failed() const { return read_failed_; }
  // The system's reason for the last failed read (an errno value).
  int read_error() const { return read_error_; }
  // The line, counted from 1, that the next piece starts on or continues.
  // Counted by read_piece, read_piece_text and skip_plain_pieces, the reads
  // of the census, not by read_text_run.
  std::int64_t line() const { return line_feeds_ + 1; }
  void rewind();
  void close();

  // The passes read with these, which mostly hand out what the current block
  // holds where it stands, without a copy or a call per piece.
  //
  // The next piece's text (its bytes up to the first NUL): a view valid until
  // the next read, rewind or close.
  bool read_piece_text(std::string_view& text);
  // Passes over the pieces that are no label lines, as far as the current
  // block holds them whole, and returns how many: it stops before a label
  // line, before a piece that runs into the next block, and before anything
  // it would need to read a block for.
  std::int64_t skip_plain_pieces();
  // The text of the next whole pieces in the current block, as one run. False,
  // taking nothing, when the block holds a NUL or no whole piece is left in
  // it: read_piece_text goes on from there.
  bool read_text_run(std::string_view& run);

  // Tells `watcher` of each block read from now on; nullptr for nobody.
  void watch_blocks(BlockWatcher* watcher) { watcher_ = watcher; }
  // Reads on, block by block, handing out nothing and counting no line, for
  // as long as each block holds no tilde, NUL or Ctrl-Z: text that holds no
  // label line and needs no line number, which only a watcher takes. True
  // when the text ended so, and facts() are then complete; false when a
  // block held one of them (rewind then to read the text as usual) or a
  // read failed.
  bool pass_plain_blocks();

  const TextFacts& facts() const { return facts_; }
  std::optional<FileIdentity> identity() const;
  // The file's size when it was opened.
  std::uint64_t size_when_opened() const { return opened_ ? opened_->size : 0; }
  // True when the file's size or modification time differs from when it was
  // opened: what was read of it may not belong together.
  bool changed() const;
  // Copies the first `bytes` bytes of the file as they stand in it to `to`,
  // by the system where it can. A failed read sets read_failed. The source
  // must be rewound before it is read again.
  CopyResult copy_text(std::uint64_t bytes, const FileHandle& to);
  // Where the bytes come from, for tests that make reads fail part way.
  ByteSource& byte_source() { return bytes_; }

 private:
  HelpSource(ByteSource bytes, std::size_t block_size);

  bool next_piece(std::string_view& piece);
  bool take_from_block(std::string_view& piece);
  bool gather_piece(std::string_view& piece);
  bool read_block();
  void fail_read();
  void settle_block(std::size_t size, std::size_t held_back);
  bool has_block();
  std::optional<std::uint64_t> size_now() const;

  ByteSource bytes_;
  std::size_t block_size_;
  // The bytes as read, up to a Ctrl-Z, CR LF pairs still in them; one byte
  // more than a block for a CR held back from the block before.
  std::unique_ptr<char[]> block_;
  std::size_t next_ = 0;  // where the next byte of the block stands
  std::size_t left_ = 0;  // bytes of the block not yet taken
  bool block_has_nul_ = false;
  // False when the block holds no tilde, and so no label line.
  bool block_has_tilde_ = true;
  // A CR that ended the last block, kept for the next one, which tells
  // whether it is the CR of a pair.
  bool cr_held_back_ = false;
  // A piece that runs over the end of a block, put together.
  LineBuffer gathered_{};
  bool at_end_ = false;
  bool ctrl_z_seen_ = false;
  bool read_failed_ = false;
  int read_error_ = 0;
  std::int64_t line_feeds_ = 0;  // taken since the last rewind
  TextFacts facts_;
  BlockWatcher* watcher_ = nullptr;
  // Size, times and identity when opened, for changed().
  std::optional<FileStatus> opened_;
};

}  // namespace quendral
