// What the tries of one call remember (ScanMemo): QuotedString's content scans and SkipTo's
// searches give exactly the answers of tries that remember nothing, on every road and in
// any order of questions, and a scan over hostile text does work linear in its length.
#include "elements/scan_memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "elements/chars.hpp"
#include "elements/literals.hpp"
#include "elements/positional.hpp"
#include "elements/structure.hpp"
#include "scan/match_scan.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::lit;
using testing::over;
using testing::wrap;

const std::string kEAcute = "\xc3\xa9";

// `block` repeated and cut to n bytes.
std::string repeat(std::string_view block, size_t n) {
  std::string s;
  while (s.size() < n) s += block;
  s.resize(n);
  return s;
}

ElementRef quoted(std::string_view quote, const char* escape, bool multiline, bool unquote = true) {
  const std::string_view esc = escape == nullptr ? std::string_view() : std::string_view(escape);
  return new_quoted_string_element(quote, escape == nullptr ? nullptr : &esc, multiline, unquote);
}

// A target that counts the tries made of it (SkipTo's searches), delegating to its child.
// Past `limit` tries it stops the scan as the stack guard would, so that a scan that has
// gone quadratic fails at once instead of running on.
class CountingElement final : public ParserElement {
 public:
  explicit CountingElement(ElementRef child) noexcept : child_(std::move(child)) {}
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override {
    return child_->parse_impl(ctx, pos);
  }
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept override {
    if (++tries > limit) return Match::too_deep();
    return child_->try_match_at(text, length, pos);
  }
  [[nodiscard]] ElementKind kind() const noexcept override { return child_->kind(); }
  mutable uint64_t tries = 0;
  mutable uint64_t limit = UINT64_MAX;

 private:
  ElementRef child_;
};

// Random grammars in which QuotedStrings of every configuration and SkipTos of targets of
// several kinds sit inside the other combinators and inside recursive Forwards, and texts
// dense in quotes, escapes and line feeds.
class QuoteAndSkipGrammars {
 public:
  explicit QuoteAndSkipGrammars(uint32_t seed) : rng_(seed) {}

  ElementRef make(bool recursive) {
    recursive_ = recursive;
    forwards_ = {testing::forward(), testing::forward()};
    ElementRef root = node(3);
    for (const ElementRef& f : forwards_) testing::set_target(f, node(2));
    return root;
  }

  std::string text(uint32_t most) {
    static const std::string kAlphabet[] = {"\"", "\"", "'", "\\", "\\", "a", "x", "\n", " ", kEAcute};
    std::string t;
    for (uint32_t n = pick(most + 1); n > 0; --n) t += kAlphabet[pick(std::size(kAlphabet))];
    return t;
  }

 private:
  uint32_t pick(size_t n) { return std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(n) - 1)(rng_); }

  ElementRef quoted_string() {
    static const char* const kEscapes[] = {nullptr, "\\", "\"", "\n", "'"};
    return quoted(pick(3) == 0 ? "'" : "\"", kEscapes[pick(std::size(kEscapes))], pick(2) == 0, pick(2) == 0);
  }

  ElementRef terminal() {
    switch (pick(12)) {
      case 0:
      case 1:
      case 2: return quoted_string();
      case 3: return lit("x");
      case 4: return lit("\"a");
      case 5: return new_char_element("x\"");
      case 6: return new_word_element("ax", nullptr);
      case 7: return ElementRef::make<StringEndElement>();
      case 8: return ElementRef::make<LineEndElement>();
      case 9: return ElementRef::make<EmptyElement>();
      case 10: return ElementRef::make<RestOfLineElement>();
      default: return recursive_ ? forwards_[pick(2)] : lit("a");
    }
  }

  std::vector<ElementRef> children(int depth) {
    std::vector<ElementRef> out;
    for (uint32_t n = 1 + pick(3); n > 0; --n) out.push_back(node(depth - 1));
    return out;
  }

  ElementRef node(int depth) {
    if (depth == 0 || pick(4) == 0) return terminal();
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: return wrap<SkipToElement>(node(depth - 1));
      case 3: return ElementRef::make<AndElement>(children(depth));
      case 4: return ElementRef::make<MatchFirstElement>(children(depth));
      case 5: return wrap<OptionalElement>(node(depth - 1));
      case 6: return wrap<OneOrMoreElement>(node(depth - 1));
      case 7: return wrap<SuppressElement>(node(depth - 1));
      case 8: return wrap<CombineElement>(node(depth - 1));
      default: return recursive_ ? forwards_[pick(2)] : wrap<GroupElement>(node(depth - 1));
    }
  }

  std::mt19937 rng_;
  bool recursive_ = false;
  std::vector<ElementRef> forwards_;
};

// What every road gives at each of `positions`, asked in that order within one call: with
// memos on, under one memo for the whole series; with them off, the plain road.
std::vector<std::string> answers(const ParserElement& e, const std::string& text,
                                 const std::vector<uint64_t>& positions) {
  const ScanMemo memo(text.data(), text.size());
  std::vector<std::string> out;
  for (const uint64_t p : positions) {
    const std::optional<uint64_t> m = testing::match_at(e, text, p);
    out.push_back(std::to_string(p) + ": " + (m ? std::to_string(*m) : "none") + " | " + testing::parse_at(e, text, p) +
                  " | " + testing::parse_into_at(e, text, p));
  }
  return out;
}

std::string scan_hits(const ParserElement& e, const std::string& text, bool plain) {
  std::string out;
  const auto on_hit = [&](uint64_t s, uint64_t f) { out += std::to_string(s) + "-" + std::to_string(f) + " "; };
  const ScanEnd end =
      plain ? match_scan_plain(e, text.data(), text.size(), on_hit) : match_scan(e, text.data(), text.size(), on_hit);
  return out + (end.too_deep ? "stopped" : "complete");
}

// The memo gives the plain road's answers: the hits of a scan, and the verdict, end, tokens
// and failure of every road at every position, asked left to right (as a scan asks) and in
// a shuffled order (as questions come inside combinators).
TEST(ScanMemo, RememberingRoadsEqualThePlainRoadsOnRandomGrammars) {
  QuoteAndSkipGrammars random(20250611);
  std::mt19937 shuffle(7);
  int reported = 0;
  for (int g = 0; g < 1500 && reported < 5; ++g) {
    const bool recursive = g % 3 == 0;  // a recursive grammar may take exponential time
    const ElementRef grammar = random.make(recursive);
    for (int t = 0; t < 6; ++t) {
      const std::string text = random.text(recursive ? 10 : 48);
      std::vector<uint64_t> positions(text.size() + 1);
      for (uint64_t p = 0; p <= text.size(); ++p) positions[p] = p;
      std::vector<uint64_t> shuffled = positions;
      std::shuffle(shuffled.begin(), shuffled.end(), shuffle);
      for (const auto* order : {&positions, &shuffled}) {
        const std::vector<std::string> remembering = answers(*grammar, text, *order);
        std::vector<std::string> plain;
        {
          const ScanMemo::Off off;
          plain = answers(*grammar, text, *order);
        }
        for (size_t i = 0; i < plain.size(); ++i) {
          if (remembering[i] != plain[i] && reported++ < 5) {
            ADD_FAILURE() << "grammar " << g << " on '" << text << "' at " << remembering[i] << " vs " << plain[i];
          }
        }
      }
      std::string plain_hits;
      {
        const ScanMemo::Off off;
        plain_hits = scan_hits(*grammar, text, true);
      }
      if (scan_hits(*grammar, text, false) != plain_hits && reported++ < 5) {
        ADD_FAILURE() << "grammar " << g << " on '" << text << "': scan hits differ";
      }
    }
  }
}

// Every short text over a small alphabet.
std::vector<std::string> texts_over(std::string_view alphabet, size_t longest) {
  std::vector<std::string> out{""};
  for (size_t i = 0; out[i].size() < longest; ++i) {
    for (const char c : alphabet) out.push_back(out[i] + c);
  }
  return out;
}

// Grammars in which an answer depends on what runs around the question, or on the order of
// the questions, so that a memo that answered too much would show: every road at every
// position of every short text over an alphabet that matters to them, asked left to right
// and right to left.
TEST(ScanMemo, AnswersWhatTheGrammarAroundTheQuestionAllows) {
  // f <<= SkipTo(f) + b | a: inside f at p, f at p itself misses (left recursion), so
  // SkipTo(f) there learns about f after p only; asked at p from outside f, f matches at p.
  const ElementRef f = testing::forward();
  testing::set_target(f, over<MatchFirstElement>({over<AndElement>({wrap<SkipToElement>(f), lit("b")}), lit("a")}));
  const ElementRef outside =
      over<MatchFirstElement>({over<AndElement>({f, ElementRef::make<NoMatchElement>()}), wrap<SkipToElement>(f)});
  // g <<= SkipTo(t) + c + ! | b with t = Optional(g) + c: whether t matches at p depends on
  // whether g is running at p (then Optional(g) is empty and t needs the c at p; else g may
  // take a b first). A search for t that learned about p from outside g must not answer for
  // p inside g, nor the other way round.
  const ElementRef g = testing::forward();
  const ElementRef t = over<AndElement>({wrap<OptionalElement>(g), lit("c")});
  testing::set_target(
      g, over<MatchFirstElement>({over<AndElement>({wrap<SkipToElement>(t), lit("c"), lit("!")}), lit("b")}));
  // The same SkipTo twice in one sequence: two interleaved runs of questions.
  const ElementRef skip = wrap<SkipToElement>(lit(";"));
  const ElementRef twice = over<AndElement>({skip, lit(";"), skip, lit("x")});
  // Strings whose quotes are escaped, inside a sequence and a repetition.
  const ElementRef qs = quoted("\"", "\\", false);
  const ElementRef in_string = over<AndElement>({qs, lit("!")});
  struct Case {
    const char* what;
    ElementRef element;
    std::string_view alphabet;
    size_t longest;
  };
  const Case cases[] = {
      {"left recursion around the search", outside, "ab ", 6},
      {"left recursion, the Forward alone", f, "ab ", 6},
      {"a target that depends on the Forward around it", g, "xbc!", 6},
      {"one SkipTo asked from two places", twice, ";x a", 6},
      {"escaped quotes before a follower", in_string, "\"\\!\n", 6},
      {"escaped quotes repeated", wrap<OneOrMoreElement>(qs), "\"\\a\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int reported = 0;
    for (const std::string& text : texts_over(c.alphabet, c.longest)) {
      std::vector<uint64_t> positions;
      for (uint64_t p = 0; p <= text.size(); ++p) positions.push_back(p);
      std::vector<uint64_t> backwards(positions.rbegin(), positions.rend());
      for (const auto* order : {&positions, &backwards}) {
        const std::vector<std::string> remembering = answers(*c.element, text, *order);
        const ScanMemo::Off off;
        if (remembering != answers(*c.element, text, *order) && reported++ < 3) {
          ADD_FAILURE() << "on '" << text << "'";
        }
      }
    }
  }
}

// Hostile texts on which every try would redo the search of the try before it: the memo
// learns each position about once, and the counted tries of SkipTo's targets stay a small
// multiple of the text's length. The results are the plain road's (checked on a shorter
// text, where the plain road's work, quadratic or worse, is affordable).
TEST(ScanMemo, HostileScansDoWorkLinearInTheText) {
  const auto counting = [](ElementRef child) { return ElementRef::make<CountingElement>(std::move(child)); };
  const ElementRef x = counting(lit("x"));
  const ElementRef x_again = counting(lit("x"));
  const ElementRef semicolon = counting(lit(";"));
  const ElementRef semicolon_again = counting(lit(";"));
  const ElementRef open_quote = counting(quoted("\"", "\\", true));
  const ElementRef skip_semicolon = wrap<SkipToElement>(semicolon_again);
  const std::string lines = repeat("\"\\", 600) + "\n";
  const std::string runs = repeat("a", 300) + ";";
  struct Case {
    const char* what;
    ElementRef element;
    std::string block;  // the text repeats it
    ElementRef target;  // the counted target, if any
  };
  const Case cases[] = {
      {"multiline quotes, every one escaped", quoted("\"", "\\", true), "\"\\", {}},
      {"single-line quotes on long lines", quoted("\"", "\\", false), lines, {}},
      {"escape equal to the quote", quoted("\"", "\"", true), "\"", {}},
      {"SkipTo of a missing target", wrap<SkipToElement>(x), "a", x},
      {"SkipTo of an unclosed quote", wrap<SkipToElement>(open_quote), "\"\\", open_quote},
      {"SkipTo before a missing follower", over<AndElement>({wrap<SkipToElement>(semicolon), lit("x")}), runs,
       semicolon},
      {"one SkipTo asked from two places", over<AndElement>({skip_semicolon, lit(";"), skip_semicolon, lit("x")}), runs,
       semicolon_again},
      {"SkipTo in a failing alternative",
       over<MatchFirstElement>({over<AndElement>({wrap<SkipToElement>(x_again), lit("y")}), lit("a")}), "a", x_again},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Three blocks or more; the plain road may take time cubic in this length.
      const std::string text = repeat(c.block, std::max<size_t>(600, 3 * c.block.size()));
      uint64_t plain = 0;
      {
        const ScanMemo::Off off;
        plain = count_matches(*c.element, text.data(), text.size()).count;
      }
      EXPECT_EQ(count_matches(*c.element, text.data(), text.size()).count, plain);
    }
    const std::string text = repeat(c.block, 1 << 14);
    const uint64_t n = text.size();
    const auto* target = static_cast<const CountingElement*>(c.target.get());
    if (target != nullptr) {
      target->tries = 0;
      target->limit = 8 * n;
    }
    const ScanMemo memo(text.data(), n);
    EXPECT_TRUE(count_matches(*c.element, text.data(), n).end.complete());
    // The parses of a search's second pass, at every position, under the same memo.
    ParseContext ctx{text.data(), n, 1};
    for (uint64_t p = 0; p < n; ++p) (void)c.element->parse_impl(ctx, p);
    EXPECT_LE(memo.learned_positions(), 3 * n);
    if (target != nullptr) {
      EXPECT_LE(target->tries, 8 * n);
    }
  }
}

// A re-targeted Forward makes the memo forget what it learned through the old target.
TEST(ScanMemo, ForgetsWhatItLearnedWhenAForwardIsRetargeted) {
  const ElementRef f = testing::forward();
  testing::set_target(f, lit("x"));
  const ElementRef skip = wrap<SkipToElement>(f);
  const std::string text = "aaxaay";
  const ScanMemo memo(text.data(), text.size());
  EXPECT_EQ(testing::match_at(*skip, text, 0), std::optional<uint64_t>(2));
  EXPECT_EQ(testing::match_at(*skip, text, 1), std::optional<uint64_t>(2));
  testing::set_target(f, lit("y"));
  EXPECT_EQ(testing::match_at(*skip, text, 1), std::optional<uint64_t>(5));
  EXPECT_EQ(testing::match_at(*skip, text, 0), std::optional<uint64_t>(5));
}

// A memo answers only for its own text; one installed for another text inside it (a call
// made while the outer one runs) hides it until it goes.
TEST(ScanMemo, BelongsToOneTextAndOneCall) {
  const std::string outer_text = "\"\\\"\\\"\\\"";
  const std::string inner_text = outer_text;  // equal bytes, another buffer
  const ScanMemo outer(outer_text.data(), outer_text.size());
  EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size()), &outer);
  EXPECT_EQ(ScanMemo::active(inner_text.data(), inner_text.size()), nullptr);
  EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size() - 1), nullptr);
  {
    const ScanMemo inner(inner_text.data(), inner_text.size());
    EXPECT_EQ(ScanMemo::active(inner_text.data(), inner_text.size()), &inner);
    EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size()), nullptr);
    const ScanMemo same(inner_text.data(), inner_text.size());  // shares the installed one
    EXPECT_EQ(ScanMemo::active(inner_text.data(), inner_text.size()), &inner);
  }
  EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size()), &outer);
  {
    const ScanMemo::Off off;
    EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size()), nullptr);
    const ScanMemo ignored(inner_text.data(), inner_text.size());
    EXPECT_EQ(ScanMemo::active(inner_text.data(), inner_text.size()), nullptr);
  }
  EXPECT_EQ(ScanMemo::active(outer_text.data(), outer_text.size()), &outer);
}

}  // namespace
}  // namespace vantorel
