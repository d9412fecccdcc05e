// Code page 437, the picture glyphs, and the UTF-8 splitting of shown text.
#include "platform/host/console/text_decoder.h"

namespace dos::host {

namespace {

// Code page 437 from 128 on.
constexpr char16_t high_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The PC's picture glyphs of codes 1-31.
constexpr char16_t low_glyphs[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

}  // namespace

char32_t cp437_to_unicode(unsigned char byte) {
  if (byte < 32) return byte;
  if (byte < 128) return byte;
  // Maps 0x80 to the first entry, U+00C7, and 0xFF to the last, U+00A0.
  return high_half[byte - 128];
}

char32_t picture_glyph(char32_t ch) {
  // char32_t is unsigned, so this one test keeps the index inside the table.
  if (ch < 32) return low_glyphs[ch];
  if (ch == 127) return 0x2302;
  return ch;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Four bits in the lead, then six in each following byte: U+2302 becomes E2 8C 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Needs at least one byte at data. ch is built up as the bytes are read, so it holds a character
// only when the result is positive; on 0 or -1 emit ignores it and either waits or shows the first
// byte as code page 437.
int text_decoder::sequence_length(const unsigned char* data, std::size_t count, char32_t& ch) {
  unsigned char lead = data[0];
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  int length = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    // A valid start whose rest has not arrived yet.
    if (static_cast<std::size_t>(i) >= count) return -1;
    unsigned char next = data[i];
    // A wrong byte is noticed before a shortage further on: E2 41 gives 0, not -1, so E2 is shown
    // alone and 41 is read afresh.
    if ((next & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if (i == 1) {
      // The second byte is enough to decide these four cases, so a hopeless sequence is refused at
      // once instead of being kept for the next piece. ED A0, for example, would begin at U+D800.
      if (lead == 0xE0 && next < 0xA0) return 0;
      if (lead == 0xED && next >= 0xA0) return 0;
      if (lead == 0xF0 && next < 0x90) return 0;
      if (lead == 0xF4 && next >= 0x90) return 0;
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  return length;
}

std::size_t shown_characters(const char* data, std::size_t count) {
  // ASCII, one character a byte, needs no decoding (most names are).
  std::size_t characters = 0;
  while (characters < count && static_cast<unsigned char>(data[characters]) < 0x80) ++characters;
  if (characters == count) return count;
  text_decoder decoder;
  auto counter = [&characters](const text_decoder::text_unit&) { ++characters; };
  // Both arguments are worked out before the call, so the counter may raise characters while feed
  // runs.
  decoder.feed(data + characters, count - characters, counter);
  // Without this a sequence cut off at the end would go uncounted: "A" followed by E2 8C counts 1
  // in the loop above and 2 here, one for each leftover byte.
  decoder.finish(counter);
  return characters;
}

}  // namespace dos::host
