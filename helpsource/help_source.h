// The help source read as MS-DOS text, in line pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpsource/limits.h"
#include "platform/file.h"

namespace quendral {

// A line piece followed by a NUL byte. The piece's text ends at its first NUL.
using LineBuffer = std::array<char, kLineBufferSize>;

std::string_view piece_text(const LineBuffer& line);

// Reads the help source block by block and hands it out in line pieces: at
// most kPieceMax bytes, ending after a line feed. CR LF reads as a line feed,
// and the first Ctrl-Z ends the text in every pass.
class HelpSource {
 public:
  // Fails unless the name reaches a regular file that can be read: a pipe
  // cannot be read three times and a device may never end.
  static std::optional<HelpSource> open(const std::string& name,
                                        std::size_t block_size = kDefaultBlockSize);
  // Reads a file already open from where it stands; rewind goes to its first
  // byte all the same.
  static HelpSource over(FileHandle file, std::size_t block_size = kDefaultBlockSize);

  // Delivers the next piece into `line`; false, with `line` untouched, when
  // nothing is left or the file could not be read.
  bool read_piece(LineBuffer& line);
  // The same piece's text (its bytes up to the first NUL) without copying it
  // where it can be helped: a view into the source's own buffers, valid until
  // the next read, rewind or close. What the passes read with.
  bool read_piece_text(std::string_view& text);
  // Passes over the pieces that are no label lines, as far as the current
  // block holds them whole, and returns how many: it stops before a label
  // line, before a piece that runs into the next block, and before anything
  // it would need to read a block for. The census and the index pass see
  // every piece but the label lines without a call per piece.
  std::int64_t skip_plain_pieces();
  // The text of the next whole pieces in the current block, as one run with
  // the file's own line ends (CR LF, or a line feed alone). False, taking
  // nothing, when the block holds a NUL or no whole piece is left in it:
  // read_piece_text goes on from there.
  bool read_text_run(std::string_view& run);
  // True only once a read has found the end of the text: the next read then
  // yields nothing. False does not promise another piece.
  bool at_end() const { return at_end_; }
  // True when a read of the file failed since the last rewind.
  bool read_failed() const { return read_failed_; }
  void rewind();
  void close();
  std::optional<FileIdentity> identity() const;

 private:
  HelpSource(FileHandle file, std::size_t block_size)
      : file_(std::move(file)), block_size_(block_size) {}

  bool next_piece(std::string_view& piece);
  bool take_from_block(std::string_view& piece);
  bool gather_piece(std::string_view& piece);
  bool read_block();
  bool settle_block(std::size_t received);

  FileHandle file_;
  std::size_t block_size_;
  // The bytes as read, up to a Ctrl-Z; CR LF pairs still in them.
  std::unique_ptr<char[]> block_;
  std::size_t next_ = 0;  // where the next byte of the block stands
  std::size_t left_ = 0;  // bytes of the block not yet taken
  bool block_has_nul_ = false;
  // A piece that runs over the end of a block, put together.
  LineBuffer gathered_{};
  bool at_end_ = false;
  bool ctrl_z_seen_ = false;
  bool read_failed_ = false;
};

}  // namespace quendral
