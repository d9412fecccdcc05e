// Wildcard selection: 8.3 names as DOS selects them, long names as a DOS box
// on a modern system does; the listing order of directory searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/drives/wildcard.h"

namespace {

struct match_case {
  const char* pattern;
  const char* name;
  bool selected;
};

TEST(Wildcard, ShortNamesAsDosSelects) {
  const match_case cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"NOTE.*", "NOTE", true},  // an empty extension still matches ".*"
      {"NOTE.*", "NOTE.TXT", true},
      {"NOTE.*", "NOTES.TXT", false},
      {"note.txt", "NOTE.TXT", true},  // a-z folded both ways
      {"NOTE.TXT", "note.txt", true},
      {"*", "README", true},
      {"*", "README.TXT", false},  // "*" alone has an empty extension
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"??.TXT", "A.TXT", true},  // a trailing "?" may match nothing
      {"A?C", "AC", false},       // but one inside a part may not
      {"A?C", "ABC", true},
      {"*A.TXT", "B.TXT", true},  // what follows "*" in a part is ignored
      {"N*.T*", "note.txt", true},
      {"*.T?", "A.TXT", false},
      {"*.T??", "A.T", true},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"???????.???", "ABCDEFGH.IJK", false},
      {"*.TXT", "A.TX", false},
      {"ESTIRPAT.*", "ESTIRPAT.001", true},
      {"\xe8*.*", "\xe8T\xe0.TXT", true},  // bytes above 127 compare as they are
      {"\xc8*.*", "\xe8T\xe0.TXT", false},
  };
  for (const match_case& c : cases) {
    EXPECT_EQ(dos::host::wildcard_match(c.pattern, c.name), c.selected) << c.pattern << " against " << c.name;
  }
}

TEST(Wildcard, LongNamesAsAModernDosBox) {
  const match_case cases[] = {
      {"*.GZ", "a.tar.gz", true},
      {"NOTE.*", "note.tar.gz", true},
      {"*.*", ".bashrc", true},
      {"*.*", "My Long Notes", true},
      {"*", "a.tar.gz", true},
      {"*.TXT", "My Notes.txt", true},
      {"*.TXT", "notes.txt.bak", false},
      {"*.tar.gz", "x.tar.gz", true},
      {"*.tar.gz", "x.gz", false},
      {".*", ".bashrc", true},
      {".*", "bashrc", false},
      {"*.", "Makefile.long", false},
      {"*.", "verylongname", true},
      {"verylongname.*", "VeryLongName", true},
      {"verylongname.*", "verylongname.c", true},
      {"verylongnam?", "verylongname", true},
      {"verylongnam?", "verylongnamex", false},
      {"long??.text", "long.text", true},
      {"long??.text", "longish.text", false},
      {"a?c.longext", "ac.longext", false},  // a "?" inside a part takes a character
      {"a?c.longext", "abc.LONGEXT", true},
      {"report?2024.text", "report.2024.text", false},  // nor a dot
      {"report?2024.text", "report-2024.text", true},
      {"*report*", "2024 annual report.pdf", true},
      {"*report*", "summary.pdf", false},
      {"a*b*c.longext", "aXXbYYc.longext", true},
      {"a*b*c.longext", "aXXcYYb.longext", false},
  };
  for (const match_case& c : cases) {
    EXPECT_EQ(dos::host::wildcard_match(c.pattern, c.name), c.selected) << c.pattern << " against " << c.name;
  }
}

TEST(Wildcard, ShortNameForm) {
  const struct {
    const char* name;
    bool fits;
  } cases[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"A", true},        {".", true},
      {"..", true},         {"ABCDEFGHI", false}, {"A.TEXT", false},  {"A.B.C", false},
      {".bashrc", false},   {"MY FILE", false},   {"A+B.TXT", false}, {"A.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::host::fits_short_name(c.name), c.fits) << c.name;
}

TEST(Wildcard, ListingOrderFoldsThenBytes) {
  std::vector<std::string> names = {"b.txt", "B.TXT", "a", "A", "_x", "Zeta", "alpha", "\xe8"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return dos::host::listing_order(a, b); });
  const std::vector<std::string> expected = {"A", "a", "alpha", "B.TXT", "b.txt", "Zeta", "_x", "\xe8"};
  EXPECT_EQ(names, expected);
}

}  // namespace
