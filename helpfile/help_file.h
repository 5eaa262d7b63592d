// The help file: index records, then the body, every line feed as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helpfile/format.h"
#include "platform/file.h"
#include "platform/line_ends.h"
#include "platform/opened.h"
#include "platform/replacement.h"

namespace quendral {

// How many bytes the help file gathers before handing them on. Tests pass
// tiny sizes to reach every edge of the holding area.
inline constexpr std::size_t kDefaultHoldSize = std::size_t{64} * 1024;

// The open help file. Bytes gather in the holding area and go to the file a
// full area (hold_size bytes, a line feed counted once) at a time, each line
// feed as CR LF.
struct HelpFile {
  FileHandle file;
  bool is_regular = false;
  // Which file is being written for a regular help file.
  FileIdentity identity;
  std::size_t hold_size = kDefaultHoldSize;
  // Taken at the first byte written. Line feeds are held already as CR LF, so
  // that every byte is copied once on its way out: hence twice hold_size.
  std::unique_ptr<char[]> hold;
  std::size_t held = 0;      // bytes written into the area, a line feed counted once
  std::size_t hold_end = 0;  // end of the held bytes, with their CR LF line ends
  // How line feeds become CR LF on their way into the holding area.
  LineEndForm line_ends = chosen_line_end_form();
  // Set by the first write that fails; nothing more is written after it.
  bool write_failed = false;
  // The system's reason for it (an errno value).
  int write_error = 0;
  // A regular help file is written whole or not at all: what it replaces
  // stays as it was until close_help_file succeeds.
  Replacement replacement;
};

// Starts the help file of that name: a regular file, existing or new, is
// written under a temporary name beside the file the name reaches and
// replaces it on close (in place only where the folder refuses a new entry,
// and then emptied only when the first byte is written); a character device
// is written as it is. Refuses, before
// creating or changing anything, whatever else the name reaches, a regular
// file without any write permission bit, and the file `keep` however it is
// named.
Opened<HelpFile> open_help_file(const std::string& name,
                                const std::optional<FileIdentity>& keep,
                                std::size_t hold_size = kDefaultHoldSize);
// A help file on a file already open, such as standard output, written as it
// is: never emptied, replaced or removed.
HelpFile help_file_on(FileHandle file, std::size_t hold_size = kDefaultHoldSize);

void write_record(HelpFile& help, const IndexRecord& record);
// Appends the text of one or more pieces, each line feed as CR LF; nothing
// is added, so a piece without a line feed is continued by the next one.
void write_piece(HelpFile& help, std::string_view text);
// Appends bytes whose line ends are CR LF already, unchanged.
void write_as_is(HelpFile& help, const char* bytes, std::size_t size);
// Whether nobody sees what is written before close_help_file: a regular
// help file written to a temporary file, not in place. Only such a file may
// be written before the census has passed.
bool writes_to_temporary_file(const HelpFile& help);
// Drops everything written so far, to write the help file anew. False, with
// the help file failed, when it cannot be emptied.
bool start_over(HelpFile& help);
// Hands what is held to the file now, so that bytes can follow by another way;
// a file written in place is emptied first, if nothing was written yet.
void write_out_held(HelpFile& help);
// Marks the help file failed with the system's reason of the moment.
void fail_write(HelpFile& help);
// Writes out what is held, puts a regular help file on the disk and in place
// of the file it replaces, and closes it. False when any write, the sync, the
// close or the rename failed: nothing has been replaced then.
bool close_help_file(HelpFile& help);
// Leaves no incomplete help file behind: drops what is held and closes the
// file if it is still open; a regular help file's temporary file is removed,
// so that the file it was to replace stays as it was, and a file written in
// place is emptied and removed. A device is only closed.
void discard_help_file(HelpFile& help);

}  // namespace quendral
