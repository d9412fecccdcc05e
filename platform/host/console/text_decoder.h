// Text as the screen shows it: code page 437, the PC's picture glyphs, UTF-8
// written and split into characters, so that text may arrive in pieces.
#pragma once

#include <cstddef>
#include <string>

namespace dos::host {

// The Unicode code point of a code page 437 byte (0 stays 0; 1-31 are the
// PC's picture glyphs).
char32_t cp437_to_unicode(unsigned char byte);

// What a cell's character shows as: codes below 32 and 127 as the PC's
// picture glyphs (0 stays 0, a blank), everything else as it is.
char32_t picture_glyph(char32_t ch);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// Splits bytes into characters as shown: each valid UTF-8 sequence is one
// character, every other byte one code page 437 character. Keeps an
// unfinished sequence for the next call, so text may arrive in pieces.
class text_decoder {
 public:
  struct text_unit {
    char32_t ch;             // code point; codes below 32 stay as they are
    const char* bytes;       // the bytes as written (valid UTF-8 only)
    std::size_t byte_count;  // 0 when the character came from a stray byte
  };
  // Calls sink(const Unit&) for every complete character.
  template <typename Sink>
  void feed(const char* data, std::size_t count, Sink&& sink);
  // Gives out a sequence left unfinished (its bytes as code page 437).
  template <typename Sink>
  void finish(Sink&& sink) {
    if (pending_count_ > 0) finish_pending(sink);  // most often none is: asked at once
  }

 private:
  char pending_[4] = {};
  std::size_t pending_count_ = 0;
  // Length of the valid UTF-8 sequence at data (0 when none, -1 when it may
  // still become one with more bytes).
  static int sequence_length(const unsigned char* data, std::size_t count, char32_t& ch);
  template <typename Sink>
  void emit(const char* data, std::size_t count, bool at_end, std::size_t& used, Sink& sink);
  template <typename Sink>
  void finish_pending(Sink& sink);
};

// Number of characters the text shows as.
std::size_t shown_characters(const char* data, std::size_t count);

// ---- Template bodies.

template <typename Sink>
void text_decoder::emit(const char* data, std::size_t count, bool at_end, std::size_t& used, Sink& sink) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  char32_t ch = 0;
  int length = sequence_length(bytes, count, ch);
  if (length == -1 && !at_end) {
    used = 0;
    return;
  }
  if (length > 0) {
    sink(text_unit{ch, data, static_cast<std::size_t>(length)});
    used = static_cast<std::size_t>(length);
    return;
  }
  sink(text_unit{cp437_to_unicode(bytes[0]), nullptr, 0});
  used = 1;
}

template <typename Sink>
void text_decoder::feed(const char* data, std::size_t count, Sink&& sink) {
  std::size_t at = 0;
  // First complete a sequence left from the last piece.
  while (pending_count_ > 0 && at < count) {
    pending_[pending_count_++] = data[at++];
    std::size_t used = 0;
    emit(pending_, pending_count_, false, used, sink);
    if (used == 0) continue;
    // Bytes of the pending buffer not used go back through the loop.
    std::size_t rest = pending_count_ - used;
    char keep[4];
    for (std::size_t i = 0; i < rest; ++i) keep[i] = pending_[used + i];
    pending_count_ = 0;
    if (rest > 0) feed(keep, rest, sink);
  }
  while (at < count) {
    std::size_t used = 0;
    emit(data + at, count - at, false, used, sink);
    if (used == 0) {
      // An unfinished sequence at the end: keep it for the next piece.
      for (; at < count; ++at) pending_[pending_count_++] = data[at];
      return;
    }
    at += used;
  }
}

template <typename Sink>
void text_decoder::finish_pending(Sink& sink) {
  std::size_t at = 0;
  std::size_t count = pending_count_;
  pending_count_ = 0;
  while (at < count) {
    std::size_t used = 0;
    emit(pending_ + at, count - at, true, used, sink);
    at += used;
  }
}

}  // namespace dos::host
