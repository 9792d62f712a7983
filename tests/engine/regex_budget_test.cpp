// The regex front end's work budget: patterns built to multiply the work of the translation
// or of RE2's compile are built or refused with their work counted within the budget, and a
// refused one is refused before RE2 compiles its program; the context pass's memo gives the
// texts that its plain road gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "elements/chars.hpp"
#include "regex/adapter.hpp"
#include "regex/budget.hpp"
#include "regex/compile.hpp"
#include "regex/parse.hpp"
#include "regex/translate.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::regex_of;

const std::string kLimit = "Compiled regex exceeds size limit of 10485760 bytes.";

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// `n` branches of two letters followed by \w, in Unicode mode: branches RE2 cannot factor.
std::string word_branches(int n) {
  std::string out = "(?u)";
  for (int k = 0; k < n; ++k) {
    if (k > 0) out += "|";
    out += static_cast<char>('a' + k % 26);
    out += static_cast<char>('a' + k / 26);
    out += "\\w";
  }
  return out;
}

struct Costly {
  std::string pattern;
  bool built;
};

// Patterns that once took from a tenth of a second to minutes, or gigabytes, before they were
// built or refused, beside neighbours that still build. The work of the construction is
// counted within the budget, and a refusal comes before RE2 has compiled a program (at most a
// class is compiled alone, to learn its size).
TEST(RegexBudget, PatternsThatMultiplyTheWorkAreBuiltOrRefusedWithinTheBudget) {
  const std::vector<Costly> cases = {
      // Nested repetitions beside a context assertion: the texts double per level, and were
      // made four times over per level.
      {"a******\\>", true},
      {"a**********\\>", true},
      {"a***********\\>", false},
      {"a*****************\\>", false},
      {"(?mR)a*********$", true},
      {"\\<a*********", true},
      {"(?u)(?:(?:a*)*)*\\b", true},
      // A context assertion in a counted repetition of an alternation with a loop that can be
      // empty: the text grows fourfold per copy, and RE2 flattens its program in time that
      // grows with the square of the loops that end it.
      {"(?:a|(:)?*|\\<b){6}", true},
      {"(?:a|(:)?*|\\<b){7}", false},
      {"(?:a|(:)?*|\\<b){9}", false},
      // Found by random patterns: translations of megabytes, refused only by RE2's program size.
      {"(?u)(?:(?:\\b\\w|(?:\\W|\\w)|b\\Ba?))+", false},
      {"(?:(?:(?:(?:$|\\W|a?)|\\b{start-half}|(?:-){2,}))+?){3}", false},
      {"(?mR)(?:(?:\\Wa?)*?(?:(?:-|$))?(?:\\n\\w|[^a]a?|(?:-){3})){0,2}", false},
      // Counted repetitions of parts that compile to nothing, which RE2 writes out copy by copy
      // before it finds them empty. The first took seconds and gigabytes, when the repetitions
      // of its assertion were measured by RE2 in a first translation that the context pass
      // replaces; the second is RE2's alone.
      {"\\r\\<{1,5}{0,1000}{0,100}{1000}{1,5}{9}+\\b{end}[ab]\\Aa(?i)k", true},
      {"(?:){0,1000}{0,100}{1000}", false},
      // A run of empty alternatives a megabyte long, for a program of a few thousand
      // instructions.
      {".[\\w--a]**{20}\\b{start}|\\nb\\>", false},
      {"(?:ab|a){0,9000}?b", true},
      // Programs past the size limit whose classes, or whose branches, were counted as one
      // instruction each: RE2 compiled them before they were refused.
      {"(?u)" + repeated("(", 200) + repeated("\\w", 300) + repeated(")", 200), false},
      {"(?u)" + repeated("\\w", 200), true},
      {word_branches(250), false},
      {word_branches(150), true},
      {"(?u)\\w{200}|\\w{200}", true},
  };
  for (const Costly& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 80));
    const uint64_t before = regex::re2_instructions_built();
    const RegexBuild b = make_regex_element(c.pattern);
    const uint64_t compiled = regex::re2_instructions_built() - before;
    EXPECT_GE(b.work_budget, regex::kMaxCompileWork);
    EXPECT_LE(b.work, b.work_budget);
    if (c.built) {
      ASSERT_TRUE(b.element) << b.error;
      EXPECT_LE(regex_of(b).unanchored->program_size(), regex::kMaxProgramSize);
    } else {
      EXPECT_EQ(b.error, kLimit);
      EXPECT_LT(compiled, 5000u);
    }
  }
}

// Random nestings of repetitions, alternations and every context assertion, in both modes:
// the memoized context pass gives the texts the plain pass gives, mark for mark.
TEST(RegexBudget, TheMemoizedContextPassEqualsThePlainOne) {
  const std::vector<std::string> leaves = {"a",   "-",   "\\w", "\\W",        "[^a]",          "\\b",
                                           "\\B", "\\<", "\\>", "\\b{start}", "\\b{end-half}", "^",
                                           "$",   "\\r", "\\n", "\xC3\xA9",   "(?:)",          "a?"};
  const std::vector<std::string> counts = {"*", "+", "?", "*?", "+?", "{2}", "{0,2}", "{1,3}", "{2,}"};
  const std::vector<std::string> modes = {"(?u)", "(?-u)", "(?umR)", "(?mR-u)"};
  std::mt19937 rng(16);
  int compared = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string pattern = modes[round % modes.size()] + testing::random_pattern(rng, 4, leaves, counts);
    for (const char* wrap : {"(?:", "^(?:"}) {
      const regex::ParseResult parsed = regex::parse(wrap + pattern + ")");
      ASSERT_TRUE(parsed.ok) << pattern;
      for (const bool unicode : {false, true}) {
        SCOPED_TRACE(wrap + pattern + (unicode ? " unicode" : " ascii"));
        const regex::Translation fast = regex::translate(parsed.ast, unicode);
        const regex::Translation plain = regex::translate_without_memo(parsed.ast, unicode);
        ASSERT_EQ(fast.ok, plain.ok);
        ASSERT_EQ(fast.size_exceeded, plain.size_exceeded);
        if (!fast.ok) continue;
        ASSERT_EQ(fast.re2, plain.re2);
        ASSERT_EQ(fast.re2_later, plain.re2_later);
        ASSERT_EQ(fast.prefix, plain.prefix);
        ASSERT_EQ(fast.start_marker, plain.start_marker);
        ASSERT_EQ(fast.suffix, plain.suffix);
        ASSERT_EQ(fast.exact, plain.exact);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

}  // namespace
}  // namespace vantorel
