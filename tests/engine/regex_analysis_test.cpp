// The analysis of a parsed pattern: the flags in force at a node follow the dialect's scoping,
// the facts of a node are those of its matches (widths against the lengths RE2 matches), and
// the characters it keeps answer, work counts included, as characters worked out anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "elements/chars.hpp"
#include "regex/analysis.hpp"
#include "regex/parse.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using regex::Analysis;
using regex::kFlagI;
using regex::kFlagUni;
using regex::NodeKind;

// The first node of kind `kind` that starts at character `start` of the wrapped text.
uint32_t node_at(const regex::Ast& ast, uint32_t start, NodeKind kind) {
  for (uint32_t i = 0; i < ast.nodes.size(); ++i) {
    if (ast.nodes[i].kind == kind && ast.nodes[i].span.start == start) return i;
  }
  ADD_FAILURE() << "no node of that kind at " << start;
  return 0;
}

regex::ParseResult parsed(const std::string& pattern) {
  regex::ParseResult p = regex::parse("(?:" + pattern + ")");
  EXPECT_TRUE(p.ok) << pattern;
  return p;
}

// A flag lasts to the end of the enclosing group, across alternatives; a group's own flags
// only inside it.
TEST(RegexAnalysis, FlagsFollowTheScopingOfTheDialect) {
  struct Case {
    std::string pattern;
    uint32_t literal;  // the character offset of a literal in the pattern
    uint8_t flags;     // kFlagI | kFlagUni in force at it
  };
  for (const Case& c : std::vector<Case>{
           {"a(?i)b|c", 0, 0},
           {"a(?i)b|c", 5, kFlagI},
           {"a(?i)b|c", 7, kFlagI},   // across the alternation
           {"(?:a(?i)b|c)d", 12, 0},  // not past the group
           {"(?i:a)b", 4, kFlagI},
           {"(?i:a)b", 6, 0},
           {"(?u)a(?-u:b)c", 4, kFlagUni},
           {"(?u)a(?-u:b)c", 10, 0},
           {"(?u)a(?-u:b)c", 12, kFlagUni},
           {"(?i)(?:x|(?-i)y)z", 14, 0},
           {"(?i)(?:x|(?-i)y)z", 16, kFlagI},  // the inner (?-i) ends with its group
       }) {
    SCOPED_TRACE(c.pattern + " at " + std::to_string(c.literal));
    const regex::ParseResult p = parsed(c.pattern);
    const Analysis a(p.ast, 0);
    const uint32_t i = node_at(p.ast, 3 + c.literal, NodeKind::Literal);
    EXPECT_EQ(a.flags(i) & (kFlagI | kFlagUni), c.flags);
  }
}

// The facts of the whole pattern.
TEST(RegexAnalysis, FactsOfAPattern) {
  constexpr uint64_t kInf = regex::kUnboundedWidth;
  struct Case {
    std::string pattern;
    bool unicode;
    uint64_t min_width;
    uint64_t max_width;
    bool reads_prev;
    bool has_context;
    bool holds_loop;
    bool has_assertion;
  };
  for (const Case& c : std::vector<Case>{
           {"abc", false, 3, 3, false, false, false, false},
           {"a|bc", false, 1, 2, false, false, false, false},
           {"x{3}(?:y|z)", false, 4, 4, false, false, false, false},
           {"a{2,5}", false, 2, 5, false, false, false, false},
           {"(?:ab)*", false, 0, kInf, false, false, true, false},
           {"(?:)*", false, 0, 0, false, false, true, false},  // a loop of nothing consumes nothing
           {"a{0}", false, 0, 0, false, false, false, false},
           {"(?:a*){0}", false, 0, 0, false, false, true, false},
           {"\\b", false, 0, 0, false, false, false, true},     // RE2's own in ASCII mode
           {"\\b", true, 0, 0, true, true, false, true},        // the context pass's in Unicode mode
           {"a*\\>", false, 0, kInf, true, true, true, true},   // reached before a character
           {"a\\>", false, 1, 1, false, true, false, true},     // only after one
           {"^a", false, 1, 1, true, false, false, true},       // the start of the text
           {"(?m)^a", false, 1, 1, false, false, false, true},  // RE2's own line start
           {"(?mR)^a", false, 1, 1, true, true, false, true},   // CRLF mode: the context pass's
           {"\\<{0}a", false, 1, 1, false, true, false, true},  // never reached, still held
       }) {
    SCOPED_TRACE(c.pattern + (c.unicode ? " unicode" : " ascii"));
    const regex::ParseResult p = parsed(c.pattern);
    const Analysis a(p.ast, c.unicode ? kFlagUni : 0);
    const regex::NodeFacts& f = a.facts(p.ast.root);
    EXPECT_EQ(f.min_width, c.min_width);
    EXPECT_EQ(f.max_width, c.max_width);
    EXPECT_EQ(a.nullable(p.ast.root), c.min_width == 0);
    EXPECT_EQ(a.width(p.ast.root), c.min_width == c.max_width ? static_cast<int64_t>(c.min_width) : -1);
    EXPECT_EQ(f.reads_prev, c.reads_prev);
    EXPECT_EQ(f.has_context, c.has_context);
    EXPECT_EQ(f.holds_loop, c.holds_loop);
    EXPECT_EQ(f.has_assertion, c.has_assertion);
  }
}

// Random patterns without assertions: every match RE2 finds at a position holds between
// min_width and max_width characters, and the pattern matches the empty text exactly when
// it is nullable.
TEST(RegexAnalysis, WidthsBoundTheMatches) {
  const std::vector<std::string> leaves = {"a", "b", "\xC3\xA9", "[ab]", "\\w", "(?:)", "."};
  const std::vector<std::string> counts = {"?", "*", "+", "??", "{2}", "{0,2}", "{1,3}", "{2,}", "{0}"};
  const std::vector<std::string> pieces = {"a", "b", "\xC3\xA9", "-"};
  std::mt19937 rng(1806);
  int matches = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string pattern = testing::random_pattern(rng, 3, leaves, counts);
    SCOPED_TRACE(pattern);
    const regex::ParseResult p = parsed(pattern);
    const Analysis a(p.ast, kFlagUni);
    const regex::NodeFacts& f = a.facts(p.ast.root);
    const RegexBuild b = make_regex_element(pattern);
    ASSERT_TRUE(b.element) << b.error;
    const RegexElement& e = testing::regex_of(b);
    uint64_t end = 0;
    EXPECT_EQ(e.anchored->match_prefix("", 0, &end), a.nullable(p.ast.root));
    for (int t = 0; t < 4; ++t) {
      std::string text;
      for (unsigned n = rng() % 8; n > 0; --n) text += pieces[rng() % pieces.size()];
      for (uint64_t pos = 0; pos <= text.size(); ++pos) {
        if (is_inside_character(text.data(), text.size(), pos)) continue;
        if (!e.anchored->match_prefix(text.data() + pos, text.size() - pos, &end)) continue;
        const uint64_t chars = count_utf8_chars(text.data() + pos, end);
        EXPECT_GE(chars, f.min_width) << "'" << text << "' at " << pos;
        EXPECT_LE(chars, f.max_width) << "'" << text << "' at " << pos;
        ++matches;
      }
    }
  }
  EXPECT_GT(matches, 2000);
}

// The characters an analysis keeps answer as characters worked out anew, from any count of
// work so far: the same set, the same work added, and, for a class whose set operations
// would pass the class budget from there, the same refusal.
TEST(RegexAnalysis, KeptCharactersAnswerAsCharactersWorkedOutAnew) {
  int refused = 0;
  for (const std::string& pattern :
       std::vector<std::string>{"(?i)[\\pL--[a-z]]", "\\w", "[\\p{Greek}&&\\pL]", "(?i)\xC3\xA9", "(?i)k", "[a-c]", ".",
                                "(?s).", "(?-u)(?i)[a-c]", "(?i)[^\\W\\d]"}) {
    SCOPED_TRACE(pattern);
    const regex::ParseResult p = parsed(pattern);
    // The pattern's character node: the widest (a nested class is narrower).
    uint32_t i = 0;
    for (uint32_t k = 0; k < p.ast.nodes.size(); ++k) {
      const regex::Span span = p.ast.nodes[k].span;
      const regex::Span best = p.ast.nodes[i].span;
      if (regex::is_character_kind(p.ast.nodes[k].kind) &&
          (!regex::is_character_kind(p.ast.nodes[i].kind) || span.end - span.start > best.end - best.start)) {
        i = k;
      }
    }
    Analysis kept(p.ast, kFlagUni);
    uint64_t cost = 0;
    ASSERT_TRUE(kept.characters(i, cost).ok);
    for (const uint64_t start : {uint64_t{0}, uint64_t{12345}, regex::kMaxClassWork - cost,
                                 regex::kMaxClassWork - cost + 1, regex::kMaxClassWork}) {
      SCOPED_TRACE(start);
      uint64_t kept_work = start;
      uint64_t fresh_work = start;
      Analysis fresh(p.ast, kFlagUni);
      const regex::CharacterSet& again = kept.characters(i, kept_work);
      const regex::CharacterSet& anew = fresh.characters(i, fresh_work);
      ASSERT_EQ(again.ok, anew.ok);
      EXPECT_EQ(kept_work, fresh_work);
      if (again.ok) {
        EXPECT_EQ(again.members.ranges().size(), anew.members.ranges().size());
        EXPECT_TRUE(
            std::equal(again.members.ranges().begin(), again.members.ranges().end(), anew.members.ranges().begin(),
                       [](const CodePointRange& x, const CodePointRange& y) { return x.lo == y.lo && x.hi == y.hi; }));
      } else {
        EXPECT_EQ(again.error.code, regex::ErrorCode::ClassTooComplex);
        EXPECT_EQ(again.error.code, anew.error.code);
        ++refused;
      }
    }
  }
  EXPECT_GE(refused, 8);  // two starts past the budget for each class with set operations
}

}  // namespace
}  // namespace vantorel
