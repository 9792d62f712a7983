// The byte-stepping scan: which positions it tries, where it resumes after a hit, the
// zero-width and end-of-text rules, the stack-guard stop and the whole-character rule.
#include "scan/match_scan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "elements/chars.hpp"
#include "elements/literals.hpp"
#include "elements/positional.hpp"
#include "elements/structure.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::lit;
using testing::over;
using testing::wrap;

// The hits of a scan as "start-end" joined by spaces.
std::string hits_of(const ParserElement& e, std::string_view text) {
  std::string out;
  const ScanEnd end = match_scan(e, text.data(), text.size(), [&](uint64_t s, uint64_t f) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s) + "-" + std::to_string(f);
  });
  EXPECT_TRUE(end.complete());
  return out;
}

TEST(MatchScan, ReportsEveryHitInOrderAndResumesAfterIt) {
  struct Case {
    const char* what;
    ElementRef element;
    std::string text;
    std::string hits;
  };
  const Case cases[] = {
      {"empty text is not tried", ElementRef::make<EmptyElement>(), "", ""},
      {"empty text, StringStart", ElementRef::make<StringStartElement>(), "", ""},
      {"Empty: a zero-width hit at every byte", ElementRef::make<EmptyElement>(), "abc", "0-0 1-1 2-2"},
      {"the end of the text is never tried", ElementRef::make<StringEndElement>(), "ab", ""},
      {"LineEnd only at line feeds", ElementRef::make<LineEndElement>(), "a\nb\n", "1-2 3-4"},
      {"StringStart once", ElementRef::make<StringStartElement>(), "ab", "0-0"},
      {"non-overlapping, left to right", lit("aa"), "aaaaa", "0-2 2-4"},
      {"Optional: hit, zero-width step, hit", wrap<OptionalElement>(lit("ab")), "abxab", "0-2 2-2 3-5"},
      {"SkipTo: zero-width at each target", wrap<SkipToElement>(lit("ab")), "xxabyyab", "0-2 2-2 3-6 6-6"},
      {"And spans include skipped whitespace", over<AndElement>({lit("a"), lit("b")}), "ab a b", "0-2 2-6"},
      {"ZeroOrMore steps over every position", wrap<ZeroOrMoreElement>(lit("a")), "aab", "0-2 2-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hits_of(*c.element, c.text), c.hits);
  }
}

TEST(MatchScan, TriesContinuationBytesAfterAMiss) {
  // Char of é has both bytes of é in its table: the scan matches each byte on its own.
  const ElementRef e = new_char_element("\xc3\xa9");
  EXPECT_EQ(hits_of(*e, "x\xc3\xa9"), "1-2 2-3");
  // The same result through the operation table and through the concrete kind.
  const auto& concrete = static_cast<const CharElement&>(*e);
  std::string direct;
  (void)match_scan(concrete, "x\xc3\xa9", 3, [&](uint64_t s, uint64_t) { direct += std::to_string(s); });
  EXPECT_EQ(direct, "12");
}

// A matcher that hits one byte at every even position and reports a stack-guard stop at
// `stop`.
struct StoppingMatcher {
  uint64_t stop;
  mutable std::vector<uint64_t> tried;
  [[nodiscard]] Match try_match_at(const char*, uint64_t, uint64_t pos) const noexcept {
    tried.push_back(pos);
    if (pos == stop) return Match::too_deep();
    return pos % 2 == 0 ? Match::at(pos + 1) : Match::none();
  }
};

TEST(MatchScan, StopsAtAStackGuardStopAndSaysWhere) {
  const StoppingMatcher m{3, {}};
  std::vector<uint64_t> starts;
  const ScanEnd end = match_scan(m, "abcdefgh", 8, [&](uint64_t s, uint64_t) { starts.push_back(s); });
  EXPECT_TRUE(end.too_deep);
  EXPECT_EQ(end.position, 3u);
  EXPECT_EQ(starts, (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(m.tried, (std::vector<uint64_t>{0, 1, 2, 3}));  // nothing after the stop
}

// The hits of a scan and how it ended, as one string.
template <class Scan>
std::string scan_record(const ParserElement& e, std::string_view text, Scan&& scan) {
  std::string out;
  const ScanEnd end = scan(e, text.data(), text.size(),
                           [&](uint64_t s, uint64_t f) { out += std::to_string(s) + "-" + std::to_string(f) + " "; });
  return out + (end.too_deep ? "stopped at " + std::to_string(end.position) : "complete");
}

// match_scan passes over the positions where the element must miss (first_bytes, and the
// whitespace runs of the elements that skip whitespace first); its hits are exactly those of
// the plain scan that tries every position, on random grammars and texts long enough for the
// wide byte search.
TEST(MatchScan, SkippingScanEqualsThePlainScanOnRandomGrammars) {
  testing::RandomGrammars random(20240613);
  int reported = 0;
  int skipping = 0;
  for (int g = 0; g < 3000 && reported < 5; ++g) {
    // Half the grammars without Forwards, for texts long enough for the wide byte search
    // (a recursive grammar may take time exponential in the length of the text).
    const bool recursive = g % 2 == 0;
    const ElementRef grammar = g % 3 == 0 ? random.make_alternation(2, recursive) : random.make(3, recursive);
    if (grammar->first_bytes() != ByteSet::all()) ++skipping;
    for (int t = 0; t < 8; ++t) {
      const std::string text = random.text(recursive ? 8 : t < 4 ? 12 : 80);
      const auto skip = [](const ParserElement& e, const char* x, uint64_t n, auto&& on_hit) {
        return match_scan(e, x, n, on_hit);
      };
      const auto plain = [](const ParserElement& e, const char* x, uint64_t n, auto&& on_hit) {
        return match_scan_plain(e, x, n, on_hit);
      };
      const std::string fast = scan_record(*grammar, text, skip);
      const std::string slow = scan_record(*grammar, text, plain);
      if (fast != slow && reported++ < 5) {
        ADD_FAILURE() << "grammar " << g << " on '" << text << "': " << fast << " vs " << slow;
      }
    }
  }
  EXPECT_GT(skipping, 500);  // the skipping road was taken, not only the plain one
}

// The two ways of passing over positions, shown on whole texts: bytes outside first_bytes,
// and whitespace runs before a sequence whose first child skips whitespace.
TEST(MatchScan, PassesOverPositionsWhereTheElementMustMiss) {
  struct Case {
    const char* what;
    ElementRef element;
    std::string text;
    std::string hits;
  };
  const ElementRef a_b = over<AndElement>({lit("a"), lit("b")});
  const Case cases[] = {
      {"first bytes of an alternation", over<MatchFirstElement>({lit("ab"), lit("cd")}),
       std::string(40, 'x') + "ab" + std::string(40, 'y') + "cd", "40-42 82-84"},
      {"the run before a sequence is tried at its start", a_b, "x  \t ab  a b", "1-7 7-12"},
      {"a run after the scan position starts at the scan position", a_b, "ab  ab", "0-2 2-6"},
      {"a run at the end of the text", over<AndElement>({ElementRef::make<StringEndElement>()}), "ab  ", "2-4"},
      {"StringEnd alone is never found", ElementRef::make<StringEndElement>(), "ab  ", ""},
      {"NoMatch finds nothing", ElementRef::make<NoMatchElement>(), "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hits_of(*c.element, c.text), c.hits);
  }
}

// Which elements start only at line starts: the two anchors, and the combinators whose match
// begins with such a child. Nothing that can match elsewhere (an optional or zero-or-more
// repetition, SkipTo, a Forward, whose target may change) says so.
TEST(MatchScan, LineStartOnlyComesFromTheChildThatBeginsTheMatch) {
  const ElementRef line_start = ElementRef::make<LineStartElement>();
  const ElementRef anchored = over<AndElement>({line_start, lit("a")});
  struct Case {
    const char* what;
    ElementRef element;
    bool at_line_start;
  };
  const Case cases[] = {
      {"LineStart", line_start, true},
      {"StringStart", ElementRef::make<StringStartElement>(), true},
      {"LineStart first in a sequence", anchored, true},
      {"LineStart second in a sequence", over<AndElement>({lit("a"), line_start}), false},
      {"a sequence that begins with one", over<AndElement>({anchored, lit("b")}), true},
      {"every alternative", over<MatchFirstElement>({anchored, line_start}), true},
      {"not every alternative", over<MatchFirstElement>({anchored, lit("b")}), false},
      {"no alternative", over<MatchFirstElement>({}), false},
      {"Group", wrap<GroupElement>(anchored), true},
      {"Suppress", wrap<SuppressElement>(anchored), true},
      {"Combine", wrap<CombineElement>(anchored), true},
      {"OneOrMore", wrap<OneOrMoreElement>(anchored), true},
      {"Exactly 2", wrap<ExactlyElement>(anchored, uint64_t{2}), true},
      {"Exactly 0", wrap<ExactlyElement>(anchored, uint64_t{0}), false},
      {"Optional", wrap<OptionalElement>(anchored), false},
      {"ZeroOrMore", wrap<ZeroOrMoreElement>(anchored), false},
      {"SkipTo", wrap<SkipToElement>(anchored), false},
      {"Forward", testing::forward(), false},
      {"LineEnd", ElementRef::make<LineEndElement>(), false},
      {"Regex (?m)^a: its expression sees each position as a text's start", make_regex_element("(?m)^a").element,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.element->starts_at_line_start(), c.at_line_start);
  }
}

// The line road on whole texts: line starts, whitespace runs that end at one (tried once at
// their start by a sequence, at every line start inside them by the anchor itself), carriage
// returns that start nothing, and zero-width hits.
TEST(MatchScan, LineStartOnlyElementsAreTriedAtLineStartsAndTheRunsBeforeThem) {
  struct Case {
    const char* what;
    ElementRef element;
    std::string text;
    std::string hits;
  };
  const ElementRef line_start = ElementRef::make<LineStartElement>();
  const ElementRef a_line = over<AndElement>({line_start, lit("a")});
  const Case cases[] = {
      {"every line start, zero width", line_start, "ab\n\nc\n", "0-0 3-3 4-4"},
      {"a carriage return starts no line", line_start, "a\rb\r\nc", "0-0 5-5"},
      {"a run that ends with a line feed belongs to the hit", a_line, "a\n  \na\n", "0-1 1-6"},
      {"a run that ends with other whitespace is no line start", a_line, "x \n\r a\n\ta\na", "9-11"},
      {"a hit that ends at a line start", over<AndElement>({line_start, lit("a\n")}), "a\na\na", "0-2 2-4"},
      {"Combine does not skip: only the line start itself", wrap<CombineElement>(a_line), "a\n a\na", "0-1 5-6"},
      {"StringStart", over<AndElement>({ElementRef::make<StringStartElement>(), lit("a")}), "a\na", "0-1"},
      {"a long line between hits", a_line, "a" + std::string(300, 'x') + "\na" + std::string(300, ' '), "0-1 301-303"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.element->starts_at_line_start());
    EXPECT_EQ(hits_of(*c.element, c.text), c.hits);
  }
}

// The line road gives exactly the hits of the plain scan, on random grammars that begin
// with LineStart or StringStart inside every kind of wrapper (zero-width ones included), over
// random texts dense in line feeds, carriage returns and other whitespace.
TEST(MatchScan, LineScanEqualsThePlainScanOnRandomLineAnchoredGrammars) {
  testing::RandomGrammars random(20250611);
  std::mt19937 rng(611);
  const auto pick = [&rng](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  // A grammar that starts only at line starts, `depth` wrappers deep.
  std::function<ElementRef(int)> anchored = [&](int depth) -> ElementRef {
    if (depth == 0) {
      ElementRef anchor = pick(4) == 0 ? ElementRef::make<StringStartElement>() : ElementRef::make<LineStartElement>();
      if (pick(4) == 0) return anchor;
      std::vector<ElementRef> items{std::move(anchor)};
      for (uint32_t k = 1 + pick(2); k > 0; --k) items.push_back(random.make(1, false));
      return ElementRef::make<AndElement>(std::move(items));
    }
    switch (pick(8)) {
      case 0: return wrap<GroupElement>(anchored(depth - 1));
      case 1: return wrap<SuppressElement>(anchored(depth - 1));
      case 2: return wrap<CombineElement>(anchored(depth - 1));
      case 3: return wrap<OneOrMoreElement>(anchored(depth - 1));
      case 4: return wrap<ExactlyElement>(anchored(depth - 1), uint64_t{1 + pick(2)});
      case 5: return over<MatchFirstElement>({anchored(depth - 1), anchored(depth - 1)});
      case 6: return over<AndElement>({anchored(depth - 1), random.make(1, false)});
      default: return anchored(0);
    }
  };
  static const std::string kPieces[] = {"a", "b", "ab", "\n", "\n", "\r", "\r\n", " ", "\t", "  \n", "\xc3\xa9"};
  const auto text = [&](uint32_t pieces) {
    std::string t;
    for (uint32_t k = pick(pieces + 1); k > 0; --k) t += kPieces[pick(sizeof kPieces / sizeof kPieces[0])];
    return t;
  };
  const auto lines = [](const ParserElement& e, const char* x, uint64_t n, auto&& on_hit) {
    return match_scan(e, x, n, on_hit);
  };
  const auto plain = [](const ParserElement& e, const char* x, uint64_t n, auto&& on_hit) {
    return match_scan_plain(e, x, n, on_hit);
  };
  int reported = 0;
  for (int g = 0; g < 2000 && reported < 5; ++g) {
    const ElementRef grammar = anchored(static_cast<int>(pick(4)));
    ASSERT_TRUE(grammar->starts_at_line_start());
    for (int t = 0; t < 10; ++t) {
      const std::string x = text(t < 8 ? 12 : 120);
      const std::string fast = scan_record(*grammar, x, lines);
      const std::string slow = scan_record(*grammar, x, plain);
      if (fast != slow && reported++ < 5) {
        ADD_FAILURE() << "grammar " << g << " on '" << x << "': " << fast << " vs " << slow;
      }
    }
  }
}

TEST(MatchScan, WholeCharacterRuleDropsInsideStartsAndWidensInsideEnds) {
  const std::string text =
      "a\xc3\xa9"
      "b";  // a, é (2 bytes), b
  struct Case {
    uint64_t start, end;
    bool taken;
    uint64_t widened;
  };
  const Case cases[] = {
      {0, 1, true, 1},                    // on boundaries: unchanged
      {0, 2, true, 3},                    // ends inside é: widened to its end
      {1, 2, true, 3},                    // the lead byte of é alone
      {2, 3, false, 3},                   // starts on é's continuation byte
      {2, 2, false, 2},                   // zero-width inside é
      {3, 4, true, 4},  {4, 4, true, 4},  // the end of the text is a boundary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    uint64_t end = c.end;
    EXPECT_EQ(take_whole_characters(text.data(), text.size(), c.start, &end), c.taken);
    if (c.taken) {
      EXPECT_EQ(end, c.widened);
    }
  }
}

}  // namespace
}  // namespace vantorel
