// The byte DFA against RE2, its plain road: on random simple patterns, on patterns of large
// Unicode classes and on classes of random code point ranges, with random UTF-8 texts, the
// anchored match at every position, the search from every position and the iteration over
// the text give what RE2 gives; and the patterns it must leave to RE2.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "elements/chars.hpp"
#include "regex/adapter.hpp"
#include "regex/dfa.hpp"
#include "regex/parse.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::regex_of;

// A random pattern over `atoms`: concatenation, alternation, groups, greedy and lazy
// repetitions, counted ones included, and flag groups.
std::string random_pattern(std::mt19937& rng, int depth, const std::vector<const char*>& atoms) {
  static const char* kOps[] = {"*",     "+",    "?",      "*?",    "+?",  "??",    "{2}",
                               "{0,2}", "{1,}", "{1,3}?", "{2,4}", "{3}", "{0,3}?"};
  static const char* kGroups[] = {"(", "(?:", "(?i:", "(?U:", "(?s:", "(?-i:"};
  const unsigned r = rng() % 10;
  if (depth == 0 || r < 3) return atoms[rng() % atoms.size()];
  if (r < 5) return random_pattern(rng, depth - 1, atoms) + random_pattern(rng, depth - 1, atoms);
  if (r < 7) return random_pattern(rng, depth - 1, atoms) + "|" + random_pattern(rng, depth - 1, atoms);
  const std::string group = kGroups[rng() % std::size(kGroups)] + random_pattern(rng, depth - 1, atoms) + ")";
  return r < 8 ? group : group + kOps[rng() % std::size(kOps)];
}

// Runs `patterns` random patterns from `next_pattern` on `texts` random texts each from
// `next_text`, checking each pattern that has a DFA against RE2; returns how many had one.
template <class NextPattern, class NextText>
int compare_with_re2(int patterns, int texts, NextPattern&& next_pattern, NextText&& next_text) {
  int with_dfa = 0;
  for (int i = 0; i < patterns; ++i) {
    const std::string pattern = next_pattern();
    const RegexBuild b = make_regex_element(pattern);
    EXPECT_TRUE(b.element) << pattern << ": " << b.error;
    if (!b.element) return with_dfa;
    const RegexElement& e = regex_of(b);
    if (e.unanchored->dfa() == nullptr) continue;
    ++with_dfa;
    EXPECT_EQ(e.anchored->dfa(), e.unanchored->dfa()) << pattern;
    EXPECT_LE(e.unanchored->dfa()->state_count(), regex::ByteDfa::kMaxStates);
    for (int k = 0; k < texts; ++k) {
      const std::string text = next_text();
      SCOPED_TRACE("pattern /" + pattern + "/ on '" + text + "'");
      testing::expect_dfa_agrees_with_re2(e, text);
      if (::testing::Test::HasFatalFailure()) return with_dfa;
    }
  }
  return with_dfa;
}

// A text of up to `most` pieces drawn from `pieces`.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, unsigned most) {
  std::string text;
  for (unsigned m = rng() % (most + 1); m > 0; --m) text += pieces[rng() % pieces.size()];
  return text;
}

TEST(RegexDfa, AgreesWithRe2OnRandomPatternsAndTexts) {
  // clang-format off
  const std::vector<const char*> atoms = {
      "a",        "b",       "A",       "\xC3\xA9", "1",      "-",          "[ab]",   "[^a]",       "[a-c]",
      ".",        "(?s).",   "\\d",     "\\w",      "\\s",    "[^\\n-]",    "(?i)a",  "(?i)[a-c]",  "(?i)\xC3\xA9",
      "(?i)k",    "[\\w&&\\D]", "[\xC3\xA0-\xC3\xBC]", "(?u)\\d", "[^\xE2\x82\xAC]", "\xE2\x82\xAC", "(?-u:\\w)",
      "(?u)\\s",  "[[:alpha:]]", "\\pN"};
  const std::vector<std::string> pieces = {"a", "b", "A", "\xC3\xA9", "\xC3\x89", "1", " ", "-", "\n",
                                           "\xC3\xBC", "\xE2\x82\xAC", "k", "K", "\xE2\x84\xAA", "\xD9\xA3"};
  // clang-format on
  std::mt19937 rng(4242);
  const int with_dfa = compare_with_re2(
      2500, 8, [&] { return random_pattern(rng, 3, atoms); }, [&] { return random_text(rng, pieces, 11); });
  // Most of these patterns are simple enough for a DFA; the rest exercise the refusals.
  EXPECT_GT(with_dfa, 1500);
}

// Patterns made of large Unicode classes, whose characters run to every UTF-8 length, on
// texts of letters, digits, marks and symbols of many scripts and the characters at the
// edges of each length.
TEST(RegexDfa, AgreesWithRe2OnLargeUnicodeClasses) {
  // clang-format off
  const std::vector<const char*> atoms = {
      "\\pL",     "\\W",        "\\p{Greek}", "(?u)\\w",   "[\\PN]",       "\\p{Ll}",    "\\p{Lu}", "(?i)\\p{Lu}",
      "\\p{Han}", "(?u)\\S",    "\\pN",       "(?u)\\d",   "[^a-z\\x{E9}]", "(?s).",     ".",       "\\pM",
      "\\p{Emoji}", "[\\pL--\\p{Latin}]", "(?i)\\x{3A3}", "\\x{10000}", "[\\x{800}-\\x{FFFF}]", "[\\x{80}-\\x{10FFFF}]",
      "(?u)\\s",  "\\p{Cyrillic}"};
  const std::vector<std::string> pieces = {
      "a",            "Z",            "5",           " ",            "\n",           "_",
      "\xC2\x80",     "\xC2\xAA",     "\xC3\xA9",    "\xC3\x89",     "\xDF\xBF",     "\xCE\xA3",  // U+0080 ª é É U+07FF Σ
      "\xCF\x82",     "\xCF\x83",     "\xD0\x96",    "\xD9\xA3",     "\xCC\x81",     "\xE0\xA0\x80",  // ς σ Ж ٣ U+0301 U+0800
      "\xE0\xA5\xA9", "\xE1\xBC\x80", "\xE2\x82\xAC", "\xE2\x84\xAA", "\xE3\x80\x80", "\xE4\xB8\xAD",  // ३ ἀ € K U+3000 中
      "\xEF\xBC\xA1", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x9D\x90\x80", "\xF0\x9F\x98\x80",      // Ａ U+FFFF U+10000 𝐀 😀
      "\xF0\xA0\x80\x80", "\xF4\x8F\xBF\xBF"};                                                  // U+20000 U+10FFFF
  // clang-format on
  std::mt19937 rng(1603);
  const int with_dfa = compare_with_re2(
      400, 6, [&] { return random_pattern(rng, 2, atoms); }, [&] { return random_text(rng, pieces, 9); });
  EXPECT_GT(with_dfa, 250);
}

// Classes of random code point ranges whose ends lie at and next to the places where the
// UTF-8 spelling changes (a new length, a new lead byte, a new continuation byte), on texts
// of the characters at and next to those ends: each class is a trie of byte ranges whose
// every branch point is met.
TEST(RegexDfa, AgreesWithRe2OnClassesOfRandomRanges) {
  const uint32_t kEdges[] = {0x0,    0x7F,   0x80,   0x7FF,  0x800,   0xFFF,   0x1000,  0x103F,
                             0x1040, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x3FFFF, 0x40000, 0x10FFFF};
  std::mt19937 rng(77);
  auto near_edge = [&] {
    uint32_t c = kEdges[rng() % std::size(kEdges)];
    switch (rng() % 4) {
      case 0: c = c > 0 ? c - 1 : c; break;
      case 1: c = c < 0x10FFFF ? c + 1 : c; break;
      case 2: c = (c & ~0x3Fu) + rng() % 64; break;  // anywhere in its block of 64
      default: break;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xE000;
    return std::min<uint32_t>(c, 0x10FFFF);
  };
  std::vector<uint32_t> chars;
  auto hex = [](uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%X}", c);
    return std::string(buf);
  };
  auto next_pattern = [&] {
    chars.clear();
    std::string cls = rng() % 4 == 0 ? "[^" : "[";
    for (unsigned r = 1 + rng() % 4; r > 0; --r) {
      uint32_t lo = near_edge();
      uint32_t hi = near_edge();
      if (lo > hi) std::swap(lo, hi);
      cls += hex(lo) + "-" + hex(hi);
      for (uint32_t c : {lo, hi}) {
        chars.push_back(c);
        if (c > 0) chars.push_back(c - 1 == 0xDFFF ? 0xD7FF : c - 1);
        if (c < 0x10FFFF) chars.push_back(c + 1 == 0xD800 ? 0xE000 : c + 1);
      }
    }
    static const char* kShapes[] = {"%+", "%", "(?:%)*x", "%{2}|a%", "(?i)%+?"};
    std::string pattern = kShapes[rng() % std::size(kShapes)];
    const size_t at = pattern.find('%');
    return pattern.replace(at, 1, cls + "]");
  };
  auto next_text = [&] {
    std::string text;
    for (unsigned m = rng() % 8; m > 0; --m) append_utf8(text, rng() % 6 == 0 ? 'x' : chars[rng() % chars.size()]);
    return text;
  };
  EXPECT_GT(compare_with_re2(600, 6, next_pattern, next_text), 500);
}

TEST(RegexDfa, LeavesToRe2WhatItCannotAnswer) {
  struct Case {
    const char* pattern;
    bool dfa;
  };
  for (const Case& c : std::vector<Case>{
           {"[0-9]+(?:\\.[0-9]+)?", true},
           {"\"[^\"\\n]*\"", true},
           {"(?i)hello|world", true},
           {"a*", true},        // matches the empty text: anchored matching only
           {"(?:a|)*", false},  // a loop over a part that can match the empty text
           {"(?:a*b?)+", false},
           {"\\bfoo", false},  // assertions
           {"^a", false},
           {"a$", false},
           {"\\pL+", true},  // large Unicode classes
           {"\\W+", true},
           {"\\p{Greek}+", true},
           {"(?u)\\w+", true},
           {"[\\PN]+", true},
           {"\\p{Ll}+", true},
           {"(?:a|b)*a(?:a|b){12}", false},  // exponentially many states
           {"\\pL{3}", false},               // a table past the budget
           {"a)|(b", false},                 // escapes its group: two programs, no DFA
       }) {
    SCOPED_TRACE(c.pattern);
    const RegexBuild b = make_regex_element(c.pattern);
    ASSERT_TRUE(b.element) << b.error;
    EXPECT_EQ(regex_of(b).unanchored->dfa() != nullptr, c.dfa);
    // Without a DFA, or when the empty text matches, every byte may begin a match.
    if (!c.dfa || regex_of(b).unanchored->dfa()->matches_empty()) {
      EXPECT_EQ(regex_of(b).first_bytes(), ByteSet::all());
    }
  }
  EXPECT_EQ(regex_of(make_regex_element("[0-9]+(?:\\.[0-9]+)?")).first_bytes(), ByteSet::from_utf8_chars("0123456789"));
}

// Patterns whose automaton would pass one of the construction's budgets: each is refused
// as soon as the budget is passed. Without the budgets, the first would build two million
// states and the third would visit its empty group 10^12 times.
TEST(RegexDfa, BuildingStopsAtItsBudget) {
  std::string same_class_many_times = "\\pL";  // each copy spelled anew, the spellings shared
  for (int i = 0; i < 24; ++i) same_class_many_times += "|\\pL";
  for (const std::string& pattern : std::vector<std::string>{
           "(?:a|b)*a(?:a|b){20}",                      // states
           "(?:a?){500}a{500}",                         // work of the subset construction
           "(?:(?:(?:(?:){1000}){1000}){1000}){1000}",  // visits of the parsed pattern
           "\\pL{50}",                                  // instructions
           "\\pL{3}",                                   // table entries
           same_class_many_times,                       // UTF-8 sequences
       }) {
    SCOPED_TRACE(pattern);
    const regex::ParseResult parsed = regex::parse("(?:" + pattern + ")");
    ASSERT_TRUE(parsed.ok);
    regex::Analysis analysis(parsed.ast, regex::kFlagUni);
    EXPECT_EQ(regex::ByteDfa::build(analysis), nullptr);
  }
}

TEST(RegexDfa, CandidatesSkipBytesThatCannotBeginAMatch) {
  struct Case {
    const char* pattern;
    std::string text;
    std::vector<uint64_t> candidates;  // next_candidate from each position 0..n
  };
  for (const Case& c : std::vector<Case>{
           {"\"x", "a\"b\"", {1, 1, 3, 3, 4}},  // one byte
           {"[0-9]+",
            "ab12cdefghijklmnopqr9",
            {2,  2,  2,  3,  20, 20, 20, 20, 20, 20, 20,
             20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 21}},  // a range, sixteen bytes at a time
           {"[ac]|\xC3\xA9",
            "b\xC3\xA9"
            "c",
            {1, 1, 3, 3, 4}},  // a table
       }) {
    SCOPED_TRACE(c.pattern);
    const RegexBuild b = make_regex_element(c.pattern);
    const regex::ByteDfa* dfa = regex_of(b).unanchored->dfa();
    ASSERT_NE(dfa, nullptr);
    const uint64_t n = c.text.size();
    ASSERT_EQ(c.candidates.size(), n + 1);
    for (uint64_t from = 0; from <= n; ++from) {
      EXPECT_EQ(dfa->next_candidate(c.text.data(), n, from), c.candidates[from]) << from;
    }
  }
}

}  // namespace
}  // namespace vantorel
