// The search of a Regex whose matches begin only at line starts: which patterns are read as
// such (and with which first bytes), and the line-start search against RE2's own search on
// random line-anchored patterns over texts dense in line feeds and carriage returns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "elements/chars.hpp"
#include "regex/adapter.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::regex_of;

// The members of a byte set as text, "all" for every byte.
std::string members(const ByteSet& set) {
  if (set == ByteSet::all()) return "all";
  std::string out;
  for (unsigned b = 0; b < 256; ++b) {
    if (set.contains(b)) out += b < 0x80 ? std::string(1, static_cast<char>(b)) : "<" + std::to_string(b) + ">";
  }
  return out;
}

TEST(RegexLineStarts, FactsFollowEveryBranchAndTheFlagsInForce) {
  struct Case {
    std::string pattern;
    bool only;
    const char* first;  // when only
  };
  const Case cases[] = {
      {"(?m)^ERROR", true, "E"},
      {"^a", true, "a"},  // without m: the text's start, a line start too
      {"\\Aab|\\Ab", true, "ab"},
      {"(?m)^(?:ERROR|WARN)", true, "EW"},
      {"(?m)^a|^b", true, "ab"},   // the flag holds across the alternatives
      {"(?m:^a)|^b", true, "ab"},  // a flag group's flag stays inside it
      {"^a(?m)|^b", true, "ab"},
      {"(?m)^a|b", false, ""},  // one branch can start anywhere
      {"a(?m)^", false, ""},
      {"(?m)\\b^a", true, "a"},  // zero-width items before the anchor
      {"(?m)(?:^a)+", true, "a"},
      {"(?m)(?:^a)*", false, ""},
      {"(?m)^a*", true, "all"},  // may be empty
      {"(?m)^", true, "all"},
      {"(?m)^[ab]", true, "all"},        // classes are not read
      {"(?mi)^a", true, "all"},          // nor caseless letters
      {"(?m)^\xc3\xa9", true, "<195>"},  // the first byte of the character
      {"(?mR)^a", false, ""},            // CRLF mode: also after a carriage return
      {"(?m)$a", false, ""},
      {"a", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const RegexBuild b = make_regex_element(c.pattern);
    ASSERT_TRUE(b.element) << b.error;
    const regex::LineStartFacts& facts = regex_of(b).unanchored->line_starts();
    EXPECT_EQ(facts.only_at_line_start, c.only);
    if (c.only) {
      EXPECT_EQ(members(facts.first), c.first);
    }
  }
}

// A random line-anchored pattern: an anchor, then a random body, in one or more branches.
std::string random_anchored(std::mt19937& rng, int depth) {
  static const char* kAnchors[] = {"(?m)^", "(?m:^)", "^", "\\A", "(?m)\\b^"};
  static const char* kAtoms[] = {"a",   "b", "ab",     "\\n", "\\r", " ",      "\xc3\xa9", "[ab]",
                                 "\\s", "$", "(?m:$)", "\\b", "a*",  "(?:a|)", "(?i)a",    "."};
  static const char* kOps[] = {"", "", "*", "+", "?", "{2}", "*?"};
  std::string body;
  for (unsigned k = rng() % 4; k > 0; --k)
    body += std::string("(?:") + kAtoms[rng() % std::size(kAtoms)] + ")" + kOps[rng() % std::size(kOps)];
  std::string branch = std::string(kAnchors[rng() % std::size(kAnchors)]) + body;
  if (depth > 0 && rng() % 3 == 0) branch = "(?:" + branch + "|" + random_anchored(rng, depth - 1) + ")";
  if (depth > 0 && rng() % 4 == 0) branch = "(?:" + branch + ")+";
  return branch;
}

// find takes the line-start road for these patterns; it must give what RE2's own search gives
// (find_plain) from every byte position, and so must the iteration over the whole text.
TEST(RegexLineStarts, LineStartSearchEqualsTheLibrarySearch) {
  std::mt19937 rng(20250612);
  static const std::vector<std::string> kPieces = {"a", "b", "ab", "\n", "\n", "\r", "\r\n", " ", "\t", "\xc3\xa9"};
  int line_road = 0;
  int reported = 0;
  for (int i = 0; i < 1500 && reported < 5; ++i) {
    const std::string pattern = random_anchored(rng, 2);
    const RegexBuild b = make_regex_element(pattern);
    // A few patterns pass the size limit (Unicode word assertions beside the dot).
    if (!b.element || !regex_of(b).unanchored->line_starts().only_at_line_start) continue;
    const regex::Expression& e = *regex_of(b).unanchored;
    ++line_road;
    for (int t = 0; t < 12; ++t) {
      std::string text;
      for (unsigned m = rng() % (t < 10 ? 14 : 80); m > 0; --m) text += kPieces[rng() % kPieces.size()];
      const uint64_t n = text.size();
      for (uint64_t from = 0; from <= n + 1; ++from) {
        uint64_t fs = 0, fe = 0, ps = 0, pe = 0;
        const bool f = e.find(text.data(), n, from, &fs, &fe);
        const bool p = e.find_plain(text.data(), n, from, &ps, &pe);
        if ((f != p || (f && (fs != ps || fe != pe))) && reported++ < 5) {
          ADD_FAILURE() << "/" << pattern << "/ on '" << text << "' from " << from;
        }
      }
      const std::string plain = testing::iterated_spans(
          [&](uint64_t from, uint64_t* s, uint64_t* end) { return e.find_plain(text.data(), n, from, s, end); });
      if (testing::spans_of(e, text) != plain && reported++ < 5) {
        ADD_FAILURE() << "/" << pattern << "/ on '" << text << "': iteration differs";
      }
    }
  }
  EXPECT_GT(line_road, 1000);
}

}  // namespace
}  // namespace vantorel
