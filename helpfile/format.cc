#include "helpfile/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "helpsource/label.h"

namespace quendral {

namespace {

// Right-justifies `value` in its column; a longer number widens it. A
// number that fits the column, as every number of a help file does, goes
// straight into it, last digit first: the index has two per label.
char* put_number(char* out, std::int64_t value) {
  constexpr std::int64_t kColumnFits = 100000;
  static_assert(kRecordNumberWidth == 5, "kColumnFits is the first number too wide");
  if (value >= 0 && value < kColumnFits) {
    char* end = std::fill_n(out, kRecordNumberWidth, kRecordBlank);
    char* at = end;
    do {
      *--at = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return end;
  }
  std::array<char, 24> digits;
  char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  auto length = static_cast<std::size_t>(end - digits.data());
  if (length < kRecordNumberWidth)
    out = std::fill_n(out, kRecordNumberWidth - length, kRecordBlank);
  return std::copy(digits.data(), end, out);
}

// Digits only, as the tool writes them; whether the value fits a help file is
// the reader's to judge.
std::optional<std::int64_t> parse_number(std::string_view field) {
  constexpr std::size_t kDigitsMax = 18;  // any such number fits in 64 bits
  if (field.empty() || field.size() > kDigitsMax ||
      !std::all_of(field.begin(), field.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

bool can_be_name(std::string_view name) {
  return name.size() <= kRecordNameMax &&
         std::none_of(name.begin(), name.end(), [](char c) {
           return is_white_space(c) || c == '\0' || c == kCtrlZ;
         });
}

// Whether `seen`, the first bytes of a number column as the tool writes it,
// can be completed to a number from 0 to kLineNumberMax.
bool begins_number_column(std::string_view seen) {
  std::size_t digits_at = std::min(seen.find_first_not_of(kRecordBlank), seen.size());
  std::string_view digits = seen.substr(digits_at);
  if (digits.empty()) return true;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Right-justified: a leading zero only as the whole number 0.
  if (digits[0] == '0') return digits.size() == 1 && seen.size() == kRecordNumberWidth;
  std::int64_t smallest = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), smallest);
  for (std::size_t i = seen.size(); i < kRecordNumberWidth; ++i) smallest *= 10;
  return smallest <= kLineNumberMax;
}

}  // namespace

bool is_record_as_written(std::string_view line) {
  std::optional<IndexRecord> record = parse_record_line(line);
  if (!record || !fits_line_number(record->start) || !fits_line_number(record->count)) {
    return false;
  }
  std::string written(record->name.size() + kRecordTailMax, '\0');
  char* end = format_record(*record, written.data());
  written.resize(static_cast<std::size_t>(end - written.data()) - 1);
  written += kCarriageReturn;
  return line == written;
}

bool begins_record_as_written(std::string_view text) {
  constexpr std::string_view kLead = "+ ";
  if (text.size() <= kLead.size()) return kLead.substr(0, text.size()) == text;
  if (text.substr(0, kLead.size()) != kLead) return false;
  std::string_view rest = text.substr(kLead.size());
  std::size_t name_end = std::min(rest.find(kRecordBlank), rest.size());
  std::string_view name = rest.substr(0, name_end);
  if (!can_be_name(name)) return false;
  // The bytes that follow a name of this length: blanks, the two number
  // columns, CR LF. 'n' and 'c' mark the columns.
  std::string layout(name.size() < kRecordNameWidth ? kRecordNameWidth - name.size() : 0,
                     kRecordBlank);
  layout.append(kRecordGap, kRecordBlank);
  layout.append(kRecordNumberWidth, 'n');
  layout.append(kRecordGap, kRecordBlank);
  layout.append(kRecordNumberWidth, 'c');
  layout += kCarriageReturn;
  layout += kLineFeed;
  std::string_view tail = rest.substr(name_end);
  if (tail.size() > layout.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (layout[i] != 'n' && layout[i] != 'c' && tail[i] != layout[i]) return false;
  }
  for (char column : {'n', 'c'}) {
    std::size_t at = layout.find(column);
    if (at < tail.size() && !begins_number_column(tail.substr(at, kRecordNumberWidth))) {
      return false;
    }
  }
  return true;
}

char* format_record(const IndexRecord& record, char* out) {
  *out++ = kRecordMark;
  *out++ = kRecordBlank;
  out = std::copy(record.name.begin(), record.name.end(), out);
  if (record.name.size() < kRecordNameWidth) {
    out = std::fill_n(out, kRecordNameWidth - record.name.size(), kRecordBlank);
  }
  out = std::fill_n(out, kRecordGap, kRecordBlank);
  out = put_number(out, record.start);
  out = std::fill_n(out, kRecordGap, kRecordBlank);
  out = put_number(out, record.count);
  *out++ = kLineFeed;
  return out;
}

std::optional<IndexRecord> parse_record_line(std::string_view line) {
  if (!line.empty() && line.back() == kCarriageReturn) line.remove_suffix(1);
  if (line.size() < 2 || line[0] != kRecordMark || line[1] != kRecordBlank) {
    return std::nullopt;
  }
  // Name, start and count; an empty name leaves only the two numbers.
  constexpr std::size_t kFieldsMax = 3;
  std::array<std::string_view, kFieldsMax> fields;
  std::size_t found = 0;
  for (std::size_t at = 1;;) {
    at = line.find_first_not_of(kRecordBlank, at);
    if (at == std::string_view::npos) break;
    if (found == kFieldsMax) return std::nullopt;
    std::size_t end = std::min(line.find(kRecordBlank, at), line.size());
    fields[found++] = line.substr(at, end - at);
    at = end;
  }
  if (found < 2) return std::nullopt;
  IndexRecord record;
  if (found == kFieldsMax) record.name = fields[0];
  std::optional<std::int64_t> start = parse_number(fields[found - 2]);
  std::optional<std::int64_t> count = parse_number(fields[found - 1]);
  if (!can_be_name(record.name) || !start || !count) return std::nullopt;
  record.start = *start;
  record.count = *count;
  return record;
}

}  // namespace quendral
