/*
 * Copies text into a new string, turning the C0 controls, DEL and the C1 controls into \xHH
 * escapes and passing every other byte through. shown_text walks the input once: bytes below 0x80
 * are decided alone, while higher bytes are first decoded by character_at. A character in
 * U+0080..U+009F has each of its bytes escaped; a lone byte that starts no character is escaped
 * only when it is 0x80..0x9F. quoted_text puts that result between single quotes.
 */
#include "platform/shown_text.h"

#include <cstddef>
#include <cstdint>

namespace quendral {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr std::uint32_t kFirstC1 = 0x80;
constexpr std::uint32_t kLastC1 = 0x9f;

struct Character {
  std::size_t size = 0;  // 0: no UTF-8 character starts here
  std::uint32_t code = 0;
};

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The UTF-8 character that starts at `at`, when a well-formed one does: no
// overlong form, no surrogate, nothing past U+10FFFF.
Character character_at(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    size = 2, code = lead & 0x1fU, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    size = 3, code = lead & 0x0fU, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    size = 4, code = lead & 0x07U, least = 0x10000;
  } else {
    return {};
  }
  // The caller keeps `at` below text.size(), so this cannot underflow; a lone 0xc3 as the last
  // byte leaves 1 byte for a size of 2 and starts no character.
  if (text.size() - at < size) return {};
  for (std::size_t i = 1; i < size; ++i) {
    auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return {};
    code = (code << 6) | (byte & 0x3fU);
  }
  // E0 80 80 decodes to 0 (below 0x800) and ED A0 80 decodes to 0xD800, so both are rejected.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
  return {size, code};
}

void escape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  // The high nibble comes first, so ESC (0x1b) becomes \x1b.
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < kFirstPrintable || byte == kDelete) {
      escape(out, byte);
      ++at;
      continue;
    }
    if (byte < kFirstC1) {
      out += text[at++];
      continue;
    }
    Character character = character_at(text, at);
    if (character.size == 0) {
      // A byte of no character: a C1 control on an 8-bit terminal.
      if (byte <= kLastC1) {
        escape(out, byte);
      } else {
        // Bytes 0xA0..0xFF that start no character are passed through unchanged.
        out += text[at];
      }
      ++at;
      continue;
    }
    // U+0085 is encoded as C2 85 and comes out as \xc2\x85.
    bool control = character.code >= kFirstC1 && character.code <= kLastC1;
    for (std::size_t i = 0; i < character.size; ++i, ++at) {
      if (control) {
        escape(out, static_cast<unsigned char>(text[at]));
      } else {
        out += text[at];
      }
    }
  }
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out = "'";
  out += shown_text(text);
  out += '\'';
  return out;
}

}  // namespace quendral
