/*
 * Splits an index line of the form "+ name start count" into fields at runs of blanks, after
 * dropping one trailing CR. With three fields the first is the name; with two, the name stays
 * empty. Start and count must be plain decimal digits, and the name must pass can_be_name.
 */
#include "helpreader/record_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "helpsource/label.h"
#include "helpsource/limits.h"

namespace quendral {

namespace {

constexpr char kRecordMark = '+';
constexpr char kBlank = ' ';
// Name, start and count; the empty name leaves only the two numbers.
constexpr std::size_t kFieldsMax = 3;

std::optional<std::int64_t> parse_number(std::string_view field) {
  // Too many digits or any non-digit byte rejects the field, so from_chars only ever sees digits.
  if (field.size() > kRecordNumberDigitsMax) return std::nullopt;
  if (!std::all_of(field.begin(), field.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

bool can_be_name(std::string_view name) {
  return name.size() <= kLabelNameMax &&
         std::none_of(name.begin(), name.end(), [](char c) {
           return is_white_space(c) || c == '\0' || c == kCtrlZ;
         });
}

}  // namespace

std::optional<RecordFields> parse_record_line(std::string_view text) {
  if (!text.empty() && text.back() == kCarriageReturn) text.remove_suffix(1);
  if (text.size() < 2 || text[0] != kRecordMark || text[1] != kBlank) return std::nullopt;
  std::array<std::string_view, kFieldsMax> fields;
  std::size_t found = 0;
  // The scan starts on the checked blank after the mark, so the mark never becomes a field.
  std::size_t at = 1;
  for (;;) {
    at = text.find_first_not_of(kBlank, at);
    if (at == std::string_view::npos) break;
    // A fourth field means the line is no record, e.g. "+ a b 5 3".
    if (found == kFieldsMax) return std::nullopt;
    std::size_t end = std::min(text.find(kBlank, at), text.size());
    fields[found++] = text.substr(at, end - at);
    at = end;
  }
  if (found < 2) return std::nullopt;
  RecordFields record;
  if (found == kFieldsMax) record.name = fields[0];
  // The numbers are always the last two fields: "+ 5 3" gives start 5, count 3, and an empty name.
  std::optional<std::int64_t> start = parse_number(fields[found - 2]);
  std::optional<std::int64_t> count = parse_number(fields[found - 1]);
  if (!can_be_name(record.name) || !start || !count) return std::nullopt;
  record.start = *start;
  record.count = *count;
  return record;
}

}  // namespace quendral
