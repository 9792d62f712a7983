// libFuzzer harness of random grammars over all 26 kinds. The input is decoded into a small
// grammar (kMaxNodes elements before the rest are leaves, kMaxDepth combinator levels, and
// up to two Forwards that may reach themselves) and a text over characters the kinds tell
// apart. Then every road must agree at every byte position of the text: parse_impl,
// parse_into, try_match_at and parse_from_start, with the departures that the grammar's
// elements may show (the road checks of the engine tests); and for every element of the
// grammar, the byte-stepping scan that passes over positions must give the plain scan's
// hits, and the counts and batch rules that need no matcher must give the scan's answers.
//
// Matching is never memoised, so a grammar may take time polynomial in the text, and a
// recursive one exponential: the text is cut where a bound on the checks' element calls
// would pass kWorkBudget, so that every input costs at most about that much work.
//
// Run by the test command for a fixed number of inputs (tests/fuzz/CMakeLists.txt); to run
// it longer by hand, see tests/fuzz/README.md.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "elements/chars.hpp"
#include "elements/element_classes.hpp"
#include "elements/forward.hpp"
#include "elements/literals.hpp"
#include "elements/positional.hpp"
#include "elements/structure.hpp"
#include "fuzz_support.hpp"
#include "scan/counts.hpp"
#include "scan/match_rules.hpp"
#include "scan/match_scan.hpp"
#include "scan/periodic.hpp"
#include "scan/word_scan.hpp"
#include "support.hpp"

namespace vantorel::fuzz {
namespace {

using testing::Departure;

constexpr unsigned kMaxNodes = 14;
constexpr int kMaxDepth = 4;
constexpr size_t kMaxTextBytes = 48;
constexpr uint64_t kWorkBudget = 1000000;  // element calls per input (see work_bound)

// The 26 kinds, in the order of the one list of classes.
enum class Kind : unsigned {
#define VANTOREL_KIND(Class, ...) Class,
  VANTOREL_ELEMENT_CLASSES(VANTOREL_KIND)
#undef VANTOREL_KIND
};
#define VANTOREL_ONE(...) +1
constexpr unsigned kKinds = 0 VANTOREL_ELEMENT_CLASSES(VANTOREL_ONE);
#undef VANTOREL_ONE
static_assert(kKinds == 26);
const char* const kKindNames[] = {
#define VANTOREL_KIND_NAME(Class, ...) #Class,
    VANTOREL_ELEMENT_CLASSES(VANTOREL_KIND_NAME)
#undef VANTOREL_KIND_NAME
};

// The kinds without children, which take the place of the others where the grammar may
// grow no more.
constexpr Kind kLeaves[] = {
    Kind::Literal,         Kind::Word,         Kind::Regex,        Kind::Keyword,   Kind::CaselessLiteral,
    Kind::CaselessKeyword, Kind::Char,         Kind::StringStart,  Kind::StringEnd, Kind::LineStart,
    Kind::LineEnd,         Kind::rest_of_line, Kind::QuotedString, Kind::Empty,     Kind::NoMatch};

// The characters of texts and of the leaves' strings: letters in both cases, identifier
// bytes, the four whitespace bytes and the two that are not, quotes and an escape, and
// characters of two, three and four bytes (U+00C3 is a Word member whose byte 0xC3 also
// begins é).
const std::string_view kPieces[] = {
    "a",  "b", "A",  "_",  "0",        " ",        "\t",       "\n",           "\r", "\v",
    "\f", "'", "\"", "\\", "\xc3\xa9", "\xc3\x83", "\xc2\xa9", "\xe2\x82\xac", "x",  "\xf0\x9d\x84\x9e"};

// The Regex leaves, built once: the whitespace-run mode (which departs from parse_impl), the
// single-byte mode, patterns answered by the byte DFA and by RE2 alone (assertions), and
// patterns that match the empty text.
struct RegexLeaf {
  const char* pattern;
  bool may_be_empty;
  ElementRef element;
};
std::vector<RegexLeaf>& regex_leaves() {
  static std::vector<RegexLeaf> leaves = [] {
    // clang-format off
    std::vector<RegexLeaf> out = {
        {"a[ab]*", false, {}},       {"\\s*b?", true, {}},         {"\\s+", false, {}},
        {"\\s*", true, {}},          {"[ab]", false, {}},          {"a*|b", true, {}},
        {"[\xc3\xa9" "a]+", false, {}}, {"(?i)ab|\\t", false, {}},  {"\\s+b", false, {}},
        {"\\ba", false, {}},         {"\\b", true, {}},            {"(?u)\\w+", false, {}},
        {"\\<a\\>", false, {}},      {"$", true, {}},              {"^", true, {}},
        {"", true, {}},              {"(?mR)^a$", false, {}},      {".", false, {}},
        {"[^a]", false, {}},         {"\xc3\xa9+|\xe2\x82\xac", false, {}}, {"(?u)\\b", true, {}},
        {"'[^']*'", false, {}},      {"(?:ab)+?", false, {}},      {"a\\B", false, {}},
    };
    // clang-format on
    for (RegexLeaf& leaf : out) leaf.element = make_regex_element(leaf.pattern).element;
    return out;
  }();
  return leaves;
}

// One element of a decoded grammar, as made for one place in it (a Forward named twice has
// two nodes).
struct Node {
  Kind kind = Kind::Empty;
  ElementRef element;
  std::vector<uint32_t> kids;  // the nodes of its children, in order
  uint64_t count = 1;          // Exactly: the count
  int forward = -1;            // a shared Forward: its index in Grammar::forwards
};

// A decoded grammar and what the checks need to know of it.
struct Grammar {
  std::vector<Node> nodes;            // node 0 is the root; a parent comes before its children
  std::vector<ElementRef> forwards;   // the shared Forwards (emptied after the checks)
  std::vector<uint32_t> targets;      // the node of each shared Forward's target
  std::vector<Departure> departures;  // the departures its elements may show
  std::string shown;                  // the grammar as constructor calls, for a failure's report
};

class Decoder {
 public:
  explicit Decoder(ByteReader& in) : in_(in) {}

  Grammar decode() {
    g_.shown = node(kMaxDepth).shown;
    // Targets are decoded after the root; a target may name a Forward not met before.
    for (size_t i = 0; i < g_.forwards.size(); ++i) {
      Made target = node(kMaxDepth);
      testing::set_target(g_.forwards[i], std::move(target.element));
      g_.targets.push_back(target.index);
      g_.shown += "; f" + std::to_string(i) + " <<= " + target.shown;
    }
    return std::move(g_);
  }

 private:
  struct Made {
    ElementRef element;
    bool may_be_empty;  // may match with zero width (an over-estimate)
    std::string shown;  // the arguments, then (in node) the whole call
    std::vector<uint32_t> kids = {};
    uint32_t index = 0;  // set by node
  };

  Made node(int depth) {
    const unsigned b = in_.next();
    Kind kind = static_cast<Kind>(b % kKinds);
    const bool room = depth > 0 && count_ < kMaxNodes;
    if (!room && !is_leaf(kind)) kind = kLeaves[b % std::size(kLeaves)];
    ++count_;
    const auto index = static_cast<uint32_t>(g_.nodes.size());
    g_.nodes.emplace_back();
    Made made = make(kind, depth - 1, index);
    Node& n = g_.nodes[index];
    n.kind = kind;
    n.element = made.element;
    n.kids = made.kids;
    made.index = index;
    if (kind != Kind::Forward || n.forward < 0)
      made.shown = kKindNames[static_cast<unsigned>(kind)] + ("(" + made.shown + ")");
    return made;
  }

  static bool is_leaf(Kind kind) {
    for (const Kind leaf : kLeaves) {
      if (leaf == kind) return true;
    }
    return false;
  }

  std::string text(unsigned most_pieces) {
    std::string out;
    for (unsigned n = in_.below(most_pieces + 1); n > 0; --n) out += kPieces[in_.below(std::size(kPieces))];
    return out;
  }

  void may_depart(Departure d) {
    for (const Departure known : g_.departures) {
      if (known == d) return;
    }
    g_.departures.push_back(d);
  }

  template <class T>
  Made one_child(int depth, bool may_be_empty_anyway = false) {
    Made child = node(depth);
    return {ElementRef::make<T>(std::move(child.element)),
            may_be_empty_anyway || child.may_be_empty,
            std::move(child.shown),
            {child.index}};
  }
  static std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

  // A literal or keyword kind, made by `factory` from a text of up to three characters: only
  // the empty text matches with zero width.
  Made fixed_text(ElementRef (*factory)(std::string_view) noexcept) {
    const std::string t = text(3);
    return {factory(t), t.empty(), quoted(t)};
  }

  // The element of `kind`, its children decoded `depth` levels deep. `self` is the index of
  // its node, whose count and forward it fills (node fills the rest).
  Made make(Kind kind, int depth, uint32_t self) {
    switch (kind) {
      case Kind::Literal: return fixed_text(&new_literal_element);
      case Kind::CaselessLiteral: return fixed_text(&new_caseless_literal_element);
      case Kind::Keyword: return fixed_text(&new_keyword_element);
      case Kind::CaselessKeyword: return fixed_text(&new_caseless_keyword_element);
      case Kind::Char: {
        const std::string t = text(3);
        ElementRef e = new_char_element(t);
        const auto& table = static_cast<const CharElement&>(*e).char_table;
        for (unsigned byte = 0x80; byte < 256; ++byte) {
          if (table[byte] != 0) may_depart(Departure::CharBytes);
        }
        return {std::move(e), false, quoted(t)};
      }
      case Kind::Word: {
        const std::string init = text(3);
        const bool has_body = in_.below(2) == 1;
        const std::string body = has_body ? text(3) : std::string();
        const std::string_view body_view = body;
        ElementRef e = new_word_element(init, has_body ? &body_view : nullptr);
        const auto& w = static_cast<const WordElement&>(*e);
        if (w.init_set.has_high_members() || w.body_set.has_high_members()) may_depart(Departure::WordBytes);
        return {std::move(e), false, quoted(init) + (has_body ? ", " + quoted(body) : "")};
      }
      case Kind::Regex: {
        const std::vector<RegexLeaf>& leaves = regex_leaves();
        const RegexLeaf& leaf = leaves[in_.below(static_cast<unsigned>(leaves.size()))];
        for (const Departure d : testing::departures_of(static_cast<const RegexElement&>(*leaf.element))) may_depart(d);
        return {leaf.element, leaf.may_be_empty, quoted(leaf.pattern)};
      }
      case Kind::QuotedString: {
        const std::string quote = text(1);
        const bool has_escape = in_.below(2) == 1;
        const std::string escape = has_escape ? text(1) : std::string();
        const std::string_view escape_view = escape;
        const bool multiline = in_.below(2) == 1;
        const bool unquote = in_.below(2) == 1;
        return {new_quoted_string_element(quote, has_escape ? &escape_view : nullptr, multiline, unquote), false,
                quoted(quote) + ", " + (has_escape ? quoted(escape) : "None") +
                    ", multiline=" + std::to_string(multiline) + ", unquote=" + std::to_string(unquote)};
      }
      case Kind::Empty: return {ElementRef::make<EmptyElement>(), true, ""};
      case Kind::NoMatch: return {ElementRef::make<NoMatchElement>(), false, ""};
      case Kind::LineStart: return {ElementRef::make<LineStartElement>(), true, ""};
      case Kind::LineEnd: return {ElementRef::make<LineEndElement>(), true, ""};
      case Kind::StringStart: return {ElementRef::make<StringStartElement>(), true, ""};
      case Kind::StringEnd: return {ElementRef::make<StringEndElement>(), true, ""};
      case Kind::rest_of_line: return {ElementRef::make<RestOfLineElement>(), true, ""};
      case Kind::And:
        // An And has two children at least: a + b makes the first one.
        return children<AndElement>(depth, 2 + in_.below(2));
      case Kind::MatchFirst: return children<MatchFirstElement>(depth, in_.below(4));
      case Kind::Optional: return one_child<OptionalElement>(depth, true);
      case Kind::ZeroOrMore: return one_child<ZeroOrMoreElement>(depth, true);
      case Kind::OneOrMore: {
        Made made = one_child<OneOrMoreElement>(depth);
        // A zero-width first repetition is where the roads of OneOrMore part.
        if (made.may_be_empty) may_depart(Departure::ZeroWidthFirst);
        return made;
      }
      case Kind::Exactly: {
        const uint64_t count = in_.below(4);
        g_.nodes[self].count = count;
        Made child = node(depth);
        return {ElementRef::make<ExactlyElement>(std::move(child.element), count),
                count == 0 || child.may_be_empty,
                child.shown + ", " + std::to_string(count),
                {child.index}};
      }
      case Kind::Group: return one_child<GroupElement>(depth);
      case Kind::Suppress: return one_child<SuppressElement>(depth);
      case Kind::Combine: return one_child<CombineElement>(depth);
      case Kind::SkipTo: return one_child<SkipToElement>(depth, true);
      case Kind::Forward: {
        // One of two Forwards shared across the grammar, or one that is never set.
        const unsigned which = in_.below(3);
        if (which == 2) return {ElementRef::make<ForwardElement>(), true, ""};
        while (g_.forwards.size() <= which) g_.forwards.push_back(ElementRef::make<ForwardElement>());
        g_.nodes[self].forward = static_cast<int>(which);
        return {g_.forwards[which], true, "f" + std::to_string(which)};
      }
    }
    return {ElementRef::make<EmptyElement>(), true, ""};
  }

  // And or MatchFirst of `count` children: it may match with zero width when all of them
  // may (And) or one of them may (MatchFirst).
  template <class T>
  Made children(int depth, unsigned count) {
    constexpr bool kAll = std::is_same_v<T, AndElement>;
    std::vector<ElementRef> list;
    std::vector<uint32_t> kids;
    bool may_be_empty = kAll;
    std::string shown;
    for (unsigned i = 0; i < count; ++i) {
      Made child = node(depth);
      may_be_empty = kAll ? may_be_empty && child.may_be_empty : may_be_empty || child.may_be_empty;
      shown += (i == 0 ? "" : ", ") + child.shown;
      list.push_back(std::move(child.element));
      kids.push_back(child.index);
    }
    return {ElementRef::make<T>(std::move(list)), may_be_empty, "[" + shown + "]", std::move(kids)};
  }

  ByteReader& in_;
  Grammar g_;
  unsigned count_ = 0;
};

// The hits of a scan, and how it ended, as one string.
template <class Scan>
std::string scan_record(const ParserElement& e, const std::string& text, Scan&& scan) {
  std::string out;
  const ScanEnd end = scan(e, text.data(), text.size(), [&out](uint64_t s, uint64_t t) {
    out += std::to_string(s) + "-" + std::to_string(t) + " ";
  });
  return out + (end.too_deep ? "stopped at " + std::to_string(end.position) : "complete");
}

// The scans and counts over `text` of one element of kind `kind`.
void check_scans(Kind kind, const ParserElement& e, const std::string& text) {
  const char* s = text.data();
  const uint64_t n = text.size();
  const std::string skipping = scan_record(
      e, text, [](const ParserElement& m, const char* x, uint64_t k, auto&& on) { return match_scan(m, x, k, on); });
  const std::string plain = scan_record(e, text, [](const ParserElement& m, const char* x, uint64_t k, auto&& on) {
    return match_scan_plain(m, x, k, on);
  });
  ASSERT_EQ(skipping, plain) << "the scan that passes over positions departs from the plain scan";
  const ScanCount scanned = count_matches(e, s, n);
  ASSERT_TRUE(scanned.end.complete());
  const uint64_t count = scanned.count;
  switch (kind) {
    case Kind::Empty: EXPECT_EQ(count, n); break;
    case Kind::NoMatch: EXPECT_EQ(count, 0u); break;
    case Kind::StringEnd:
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(string_end_counts(n), e.try_match_at(s, n, 0).matched);
      break;
    case Kind::StringStart: EXPECT_EQ(count, n > 0 ? 1u : 0u); break;
    case Kind::LineStart: EXPECT_EQ(count_line_starts(s, n), count); break;
    case Kind::LineEnd: EXPECT_EQ(count_line_feeds(s, n), count); break;
    case Kind::Char: {
      const auto& c = static_cast<const CharElement&>(e);
      EXPECT_EQ(count_table_bytes(c.char_table, s, n), count);
      EXPECT_EQ(char_counts(c, s, n), e.try_match_at(s, n, 0).matched);
      break;
    }
    case Kind::Keyword: EXPECT_EQ(count_keyword_occurrences(static_cast<const KeywordElement&>(e), s, n), count); break;
    case Kind::Literal: {
      const auto& l = static_cast<const LiteralElement&>(e);
      // The empty literal counts nothing, where the scan counts its zero-width hits.
      if (!l.compared.empty()) EXPECT_EQ(count_literal_occurrences(l.compared.data(), l.compared.size(), s, n), count);
      break;
    }
    case Kind::Word: {
      const auto& w = static_cast<const WordElement&>(e);
      EXPECT_EQ(count_words(WordTables(w), s, n), count);
      EXPECT_EQ(word_counts(w, s, n), e.try_match_at(s, n, 0).matched);
      break;
    }
    case Kind::Regex: {
      const auto& r = static_cast<const RegexElement&>(e);
      ParseContext ctx{s, n, 1};
      EXPECT_EQ(regex_counts(r, s, n), e.parse_impl(ctx, 0).ok);
      break;
    }
    default: break;
  }
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// An upper bound on the element calls that the checks make on a text of `length` bytes. One
// match of a node calls each child once, Exactly's child `count` times, and the child of a
// repetition or a SkipTo at up to length + 1 positions; a shared Forward calls its target.
// Along a chain of Forward calls inside one another, one Forward cannot come twice at one
// position (it fails at once there), so the chain has at most forwards * (length + 1) links:
// the bound follows the targets that deep. At every position the checks match the root some
// six times (the roads, and parse_impl again for its tokens) and scan with every node three
// times (two scans and a count).
uint64_t work_bound(const Grammar& g, uint64_t length) {
  const uint64_t positions = length + 1;
  const size_t nodes = g.nodes.size();
  const size_t levels = g.forwards.size() * positions;
  std::vector<uint64_t> below(nodes, 0);  // the costs with Forwards followed one level less
  std::vector<uint64_t> cost(nodes, 0);
  for (size_t level = 0; level <= levels; ++level) {
    // A parent comes before its children: the costs are made from the last node back.
    for (size_t i = nodes; i-- > 0;) {
      const Node& n = g.nodes[i];
      uint64_t c = 0;
      for (const uint32_t kid : n.kids) c = saturating_add(c, cost[kid]);
      switch (n.kind) {
        case Kind::ZeroOrMore:
        case Kind::OneOrMore:
        case Kind::SkipTo: c = saturating_mul(c, positions); break;
        case Kind::Exactly: c = saturating_mul(c, n.count); break;
        case Kind::Forward:
          if (n.forward >= 0 && level > 0) c = below[g.targets[static_cast<size_t>(n.forward)]];
          break;
        default: break;
      }
      cost[i] = saturating_add(c, 1);
    }
    below.swap(cost);
  }
  uint64_t scans = 0;
  for (const uint64_t c : below) scans = saturating_add(scans, c);
  return saturating_mul(positions, saturating_add(saturating_mul(6, below[0]), saturating_mul(3, scans)));
}

void check_grammar(ByteReader& in) {
  Grammar g = Decoder(in).decode();
  // The text: its pieces, written out up to four times over (so that the counts meet
  // periodic texts), then cut where the checks would pass the budget of work.
  const unsigned times = 1 + in.below(4);
  std::vector<std::string_view> pieces;
  while (!in.rest().empty()) pieces.push_back(kPieces[in.below(std::size(kPieces))]);
  std::vector<size_t> cuts = {0};
  std::string text;
  for (size_t i = 0; i < times * pieces.size(); ++i) {
    const std::string_view piece = pieces[i % pieces.size()];
    if (text.size() + piece.size() > kMaxTextBytes) break;
    text += piece;
    cuts.push_back(text.size());
  }
  while (cuts.size() > 1 && work_bound(g, cuts.back()) > kWorkBudget) cuts.pop_back();
  text.resize(cuts.back());
  SCOPED_TRACE("grammar " + g.shown + " on '" + text + "'");
  const ElementRef& root = g.nodes[0].element;
  for (uint64_t pos = 0; pos <= text.size(); ++pos) testing::expect_roads_agree(*root, text, pos, g.departures);
  std::unordered_set<const ParserElement*> seen;
  for (const Node& node : g.nodes) {
    if (seen.insert(node.element.get()).second) check_scans(node.kind, *node.element, text);
  }
  // The Forwards that reach themselves form cycles of handles: emptied, the grammar is freed.
  for (const ElementRef& f : g.forwards) testing::set_target(f, ElementRef());
}

}  // namespace
}  // namespace vantorel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantorel::fuzz::abort_on_failed_check();
  (void)vantorel::fuzz::regex_leaves();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantorel::fuzz::ByteReader in(data, size);
  vantorel::fuzz::check_grammar(in);
  return 0;
}
