// The packed directory listing: its entries, their names in blocks, and
// the listing order.
#include "platform/host/drives/directory_listing.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/dos.h"
#include "platform/host/drives/wildcard.h"

namespace dos::host {

directory_listing::~directory_listing() {
  if (fd >= 0) ::close(fd);
}

bool directory_listing::add(std::string_view name, std::uint8_t attribute, std::uint32_t time,
                            std::uint64_t size, bool link) try {
  if (used_ + name.size() > block_size) {
    blocks_.push_back(std::make_unique<char[]>(block_size));
    used_ = 0;
  }
  listed_entry entry;
  entry.size_low = static_cast<std::uint32_t>(size);
  entry.size_high = static_cast<std::uint32_t>(size >> 32);
  entry.time = time;
  entry.name = static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | used_);
  entry.attribute = attribute;
  entry.length = static_cast<std::uint8_t>(name.size());
  entry.link = link;
  std::memcpy(blocks_.back().get() + used_, name.data(), name.size());
  used_ += name.size();
  entries.push_back(entry);
  return true;
} catch (const std::bad_alloc&) {
  // A smaller listing: the search hands out what fitted, then ends with 8.
  give_back_last_block();
  if (error == 0) error = error_no_memory;
  return false;
}

void directory_listing::give_back_last_block() {
  if (blocks_.empty()) return;
  const auto last = static_cast<std::uint32_t>(blocks_.size() - 1);
  while (!entries.empty() && entries.back().name >> 16 == last) entries.pop_back();
  blocks_.pop_back();
  used_ = block_size;
}

const directory_listing::listed_entry* directory_listing::find(std::string_view name) const {
  auto at = std::lower_bound(
      entries.begin(), entries.end(), name,
      [this](const listed_entry& entry, std::string_view n) { return listing_order(name_of(entry), n); });
  return at != entries.end() && name_of(*at) == name ? &*at : nullptr;
}

namespace {

// Four folded bytes of name from at on, zeros past its end, as a number that
// orders as listing_order does when the bytes before at are equal.
std::uint32_t order_key(std::string_view name, std::size_t at) {
  std::uint32_t key = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    key <<= 8;
    if (i < name.size()) key |= static_cast<unsigned char>(fold_letter(name[i]));
  }
  return key;
}

using entry_iterator = std::deque<directory_listing::listed_entry>::iterator;

// Puts [begin, end), whose names are equal folded before at, in listing
// order: by the key of their next four bytes, then each run of one key by
// the bytes after it. Each name is touched once a level, not at every
// comparison: a big directory's names lie scattered in memory, and each
// one touched costs a cache miss. The key is kept in size_high meanwhile.
void sort_from(const directory_listing& listing, const entry_iterator& begin, const entry_iterator& end,
               std::size_t at) {
  for (auto entry = begin; entry != end; ++entry) entry->size_high = order_key(listing.name_of(*entry), at);
  std::sort(begin, end, [](const auto& a, const auto& b) { return a.size_high < b.size_high; });
  for (auto run = begin; run != end;) {
    auto run_end = run;
    bool longer = false;  // a name goes on past the key
    while (run_end != end && run_end->size_high == run->size_high) {
      longer = longer || listing.name_of(*run_end).size() > at + 4;
      ++run_end;
    }
    if (run_end - run > 1) {
      if (longer) {
        sort_from(listing, run, run_end, at + 4);
      } else {
        // Equal folded: the host's own bytes decide.
        std::sort(run, run_end, [&listing](const auto& a, const auto& b) {
          return listing_order(listing.name_of(a), listing.name_of(b));
        });
      }
    }
    run = run_end;
  }
}

}  // namespace

void directory_listing::sort() {
  // The sort keeps its keys in size_high: the few high halves that are not
  // zero are kept aside by name meanwhile.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> high_halves;  // name, size_high
  for (const listed_entry& entry : entries) {
    if (entry.size_high != 0) high_halves.emplace_back(entry.name, entry.size_high);
  }
  sort_from(*this, entries.begin(), entries.end(), 0);
  std::sort(high_halves.begin(), high_halves.end());
  for (listed_entry& entry : entries) {
    entry.size_high = 0;
    if (high_halves.empty()) continue;
    auto kept = std::lower_bound(high_halves.begin(), high_halves.end(), std::make_pair(entry.name, 0u));
    if (kept != high_halves.end() && kept->first == entry.name) entry.size_high = kept->second;
  }
}

}  // namespace dos::host
