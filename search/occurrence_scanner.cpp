// The rule's scan: looks for the places where the whole pattern stands,
// and follows the rule only where its state there is not told by a sync
// byte just before.
#include "search/occurrence_scanner.h"

namespace vesk {
namespace {

// Bytes of ordinary text, the most common first: the letters in the order
// of their use in Italian and English prose, then capitals, digits and
// punctuation. Every other byte counts as rarer than all of these. Only
// the order matters: it picks the pattern's two characters to look for.
constexpr char common_bytes[] =
    " eaiotnrslcdupmhgvfbzywkqxj\n.,ETAOINSRLCDHUMPGVFBZYWKQXJ0123456789'-\"\r;:()!?/";

// The same order as a table of ranks, made by the compiler; the common bytes
// are all below 128, so the table ends there (it lies in DOS's one data segment).
struct commonness_table {
  byte of[128] = {};
  constexpr commonness_table() {
    for (std::size_t i = 0; i + 1 < sizeof common_bytes; ++i) {
      of[static_cast<byte>(common_bytes[i])] = static_cast<byte>(sizeof common_bytes - i);
    }
  }
};
constexpr commonness_table commonness_of;

std::size_t commonness(byte b) {
  return b < sizeof commonness_of.of ? commonness_of.of[b] : 0;
}

std::size_t commonness(const byte_class& cls) {
  const std::size_t exact = commonness(cls.value);
  if (cls.mask == 0) return exact;
  const std::size_t other = commonness(static_cast<byte>(cls.value & ~0x20));
  return exact > other ? exact : other;
}

// First place j in [from, end) that holds the pair, or end. The caller
// makes sure that the bytes at j + either offset lie in the block. The
// platform tests many places at once.
std::size_t find_pair(block_pointer block, const char_pair& pair, std::size_t from, std::size_t end) {
  if (from >= end) return end;
  return from + dos::far_index_of_pair(block + from, pair, end - from);
}

}  // namespace

occurrence_scanner::occurrence_scanner(const byte* compare, std::size_t length, bool ignore_case)
    : compare_(compare), length_(length), ignore_case_(ignore_case) {}

void occurrence_scanner::start_block(block_pointer block, std::size_t n) {
  block_ = block;
  size_ = n;
  if (!prepared_) prepare();
  first_finder_.new_block(block, n);
  rarest_finder_.new_block(block, n);
  rarest_hits_ = 0;
  false_hits_ = 0;
  rule_only_ = false;
}

// At the first block, when the compare form is filled in.
void occurrence_scanner::prepare() {
  prepared_ = true;
  if (length_ == 0) return;
  first_ = class_of(compare_[0], ignore_case_);
  first_finder_.start(first_);
  if (length_ == 1) return;
  // Once the rarest character proves common, the pair looks for the
  // pattern for the rest of the file: it is as fast where that character is
  // rare, and a new memchr stream at every block costs.
  rarest_alone_ = true;
  // The first character serves as the third too: it asks nothing more.
  leading_ = pair_of(first_, class_of(compare_[1], ignore_case_), first_, 0, 1, 0);
  choose_rare_pair();
  // After a byte that the pattern does not hold the rule is idle; after
  // one that it holds only as its first character, one character is matched.
  std::memset(sync_state_, 0, sizeof sync_state_);
  for (std::size_t j = 0; j < length_; ++j) {
    const byte_class cls = class_of(compare_[j], ignore_case_);
    const byte state = j == 0 ? 1 : not_sync;
    if (sync_state_[cls.value] != not_sync) sync_state_[cls.value] = state;
    if (cls.mask != 0) {
      const byte other = static_cast<byte>(cls.value & ~0x20);
      if (sync_state_[other] != not_sync) sync_state_[other] = state;
    }
  }
}

// The rarest character of the pattern, and the rarest of the others that
// differ from it (any other one when all are the same).
void occurrence_scanner::choose_rare_pair() {
  std::size_t one = 0;
  std::size_t best = 0;
  for (std::size_t j = 0; j < length_; ++j) {
    const std::size_t c = commonness(class_of(compare_[j], ignore_case_));
    if (j == 0 || c <= best) {
      best = c;
      one = j;
    }
  }
  rarest_offset_ = one;
  rarest_finder_.start(class_of(compare_[one], ignore_case_));
  std::size_t two = one == 0 ? 1 : one - 1;  // side by side when all are the same
  bool distinct = false;
  best = 0;
  for (std::size_t j = 0; j < length_; ++j) {
    if (compare_[j] == compare_[one]) continue;
    const std::size_t c = commonness(class_of(compare_[j], ignore_case_));
    if (!distinct || c <= best) {
      best = c;
      two = j;
      distinct = true;
    }
  }
  if (two < one) {
    const std::size_t t = one;
    one = two;
    two = t;
  }
  // The third: the rarest of the rest (again the first of the two when
  // there is no other).
  std::size_t three = one;
  best = 0;
  for (std::size_t j = 0; j < length_; ++j) {
    if (j == one || j == two) continue;
    const std::size_t c = commonness(class_of(compare_[j], ignore_case_));
    if (three == one || c <= best) {
      best = c;
      three = j;
    }
  }
  rare_ = pair_of(class_of(compare_[one], ignore_case_), class_of(compare_[two], ignore_case_),
                  class_of(compare_[three], ignore_case_), one, two, three);
}

byte occurrence_scanner::fold(byte b) const {
  return (ignore_case_ && b >= 'a' && b <= 'z') ? static_cast<byte>(b - 32) : b;
}

std::size_t occurrence_scanner::next_occurrence_end(std::size_t pos) {
  const std::size_t n = size_;
  if (length_ == 1) return first_finder_.find(pos);
  while (pos < n) {
    // A partial match that began in the block before, or of two or more
    // characters: the rule decides it, and is then idle or has just the
    // first character matched.
    if (matched_ > 1 || matched_ > pos) {
      const std::size_t end = continue_partial_match(pos, n);
      if (end < n || pos >= n) return end;
    }
    if (rule_only_) return follow_rule(pos, n);
    const std::size_t s = find_standing(pos - matched_);
    if (rule_only_) return follow_rule(pos, n);
    if (s >= n) {
      // Not in this block: the rule's state at its end is still needed,
      // for a partial match that goes on in the next one.
      return follow_rule(sync_before(n, pos), n);
    }
    if (s < pos) {  // where the first character just matched: the rule takes it
      matched_ = 0;
      return s + length_ - 1;
    }
    const std::size_t end = follow_rule(sync_before(s, pos), s);
    if (end < n) return end;
    if (matched_ == 0) return s + length_ - 1;  // the rule meets s idle and takes it
    // The rule is inside a partial match at s, which decides whether it
    // steps over s.
    pos = s;
    note_false_hit(pos);
  }
  return n;
}

// With matched_ characters matched at pos: the rule goes on, up to the
// place end at most. Gives the last byte of the occurrence when the partial
// match completes, else the block size, with pos and matched_ where the
// rule is after it failed (or at end).
std::size_t occurrence_scanner::continue_partial_match(std::size_t& pos, std::size_t end) {
  const std::size_t n = size_;
  std::size_t j = matched_;
  while (j < length_ && pos < end && fold(block_[pos]) == compare_[j]) {
    ++j;
    ++pos;
  }
  if (j == length_) {
    matched_ = 0;
    return pos - 1;
  }
  if (pos == end) {
    matched_ = j;
    return n;
  }
  // A failed partial match: the same byte is looked at again as a first character.
  matched_ = first_.matches(block_[pos]) ? 1 : 0;
  ++pos;
  return n;
}

// The rule from pos, in the state matched_, up to the place end: the last
// byte of an occurrence it completes before end, else the block size, with
// matched_ its state at end.
std::size_t occurrence_scanner::follow_rule(std::size_t pos, std::size_t end) {
  const std::size_t n = size_;
  while (pos < end) {
    if (matched_ > 0) {
      const std::size_t last = continue_partial_match(pos, end);
      if (last < n) return last;
      continue;
    }
    // Idle: up to where the first two characters stand side by side, each
    // step ends idle or with the first character matched.
    const std::size_t at = find_pair(block_, leading_, pos, end - 1);
    if (at + 1 >= end) {
      matched_ = first_.matches(block_[end - 1]) ? 1 : 0;
      return n;
    }
    matched_ = 2;
    pos = at + 2;
    if (length_ == 2) {
      matched_ = 0;
      return at + 1;
    }
  }
  return n;
}

// First s >= from where the whole pattern stands inside the block, or the
// block size.
std::size_t occurrence_scanner::find_standing(std::size_t from) {
  const std::size_t n = size_;
  if (length_ > n) return n;
  const std::size_t end = n - length_ + 1;  // places where the pattern fits
  std::size_t s = from;
  while (s < end && rarest_alone_) {
    // The rarest character alone, through memchr, while it is rare here.
    const std::size_t hit = rarest_finder_.find(s + rarest_offset_);
    if (hit >= n) return n;
    s = hit - rarest_offset_;
    if (s >= end) return n;
    if (whole_pattern_at(s)) return s;
    ++s;
    if (++rarest_hits_ > 16 && rarest_hits_ * 256 > s) rarest_alone_ = false;
  }
  while (s < end) {
    s = find_pair(block_, rare_, s, end);
    if (s >= end) break;
    if (whole_pattern_at(s)) return s;
    note_false_hit(s);
    if (rule_only_) return n;
    ++s;
  }
  return n;
}

bool occurrence_scanner::whole_pattern_at(std::size_t s) const {
  if (!ignore_case_) return dos::far_equal(block_ + s, compare_, length_);
  for (std::size_t k = 0; k < length_; ++k) {
    if (fold(block_[s + k]) != compare_[k]) return false;
  }
  return true;
}

// The last place in [low, place] from which the rule's state is known
// without following it from further back: just after the last sync byte,
// with matched_ the state there; low itself (state matched_) when there is
// none.
std::size_t occurrence_scanner::sync_before(std::size_t place, std::size_t low) {
  for (std::size_t y = place; y > low; --y) {
    const byte state = sync_state_[block_[y - 1]];
    if (state != not_sync) {
      matched_ = state;
      return y;
    }
  }
  return low;
}

// The rare pair or the whole pattern stood where the rule takes nothing.
// Once that happens more than about once per 64 bytes, following the rule
// is cheaper for the rest of the block.
void occurrence_scanner::note_false_hit(std::size_t pos) {
  ++false_hits_;
  if (false_hits_ > 16 && false_hits_ * 64 > pos) rule_only_ = true;
}

}  // namespace vesk
