// Shared helpers of the engine tests: the road check with its table of departures, token
// descriptions, grammar builders and the small grammars of the exhaustive tests.
#include "support.hpp"

#include "base/utf8.hpp"
#include "elements/chars.hpp"
#include "elements/flat_results.hpp"
#include "elements/forward.hpp"
#include "elements/positional.hpp"
#include "elements/structure.hpp"

namespace vantorel::testing {

// Strings read in single quotes and lists in brackets, with the list items described in turn and
// joined by ", ". For example, a list holding 'a' and a list holding 'b' reads "['a', ['b']]".
std::string describe(const Token& token) {
  if (token.is_str()) return "'" + std::string(token.text()) + "'";
  std::string out = "[";
  bool first = true;
  for (const Token& t : token.items()) {
    if (!first) out += ", ";
    first = false;
    out += describe(t);
  }
  return out + "]";
}

// Uses the same bracket form as a list token for the top-level results, so empty results read
// "[]".
std::string describe(const ParseResults& results) {
  std::string out = "[";
  bool first = true;
  for (const Token& t : results) {
    if (!first) out += ", ";
    first = false;
    out += describe(t);
  }
  return out + "]";
}

// Runs parse_impl with skip_whitespace set to 1 and expects it to be 1 again afterwards, since an
// element that turns the flag off must turn it back on. The result reads "fail@<position>:
// <message>" or "end=<end> <tokens>", such as "end=2 ['a', 'b']", and a successful end must lie
// between pos and the text's size.
std::string parse_at(const ParserElement& e, std::string_view text, uint64_t pos) {
  ParseContext ctx{text.data(), text.size(), 1};
  ParseOutcome o = e.parse_impl(ctx, pos);
  EXPECT_EQ(ctx.skip_whitespace, 1) << "the context flag must be restored";
  if (!o.ok) return "fail@" + std::to_string(o.error.position) + ": " + std::string(o.error.message.view());
  EXPECT_GE(o.end, pos);
  EXPECT_LE(o.end, text.size());
  return "end=" + std::to_string(o.end) + " " + describe(o.results);
}

// parse_from_start reports no end, so success reads as the tokens alone. Failure uses parse_at's
// "fail@" form, so expect_start_roads can compare the two directly.
std::string parse_start(const ParserElement& e, std::string_view text) {
  StartOutcome o = e.parse_from_start(text.data(), text.size());
  if (!o.ok) return "fail@" + std::to_string(o.error.position) + ": " + std::string(o.error.message.view());
  return describe(o.results);
}

namespace {
// Appends the entry at i (and a group's items) to `out`; returns the index after them.
uint64_t describe_entry(const FlatResults& results, uint64_t i, std::string& out) {
  // Flat entries store a group followed by its item_count direct items, each of which may be a
  // group with its own items after it. The recursion consumes each item whole and returns the
  // index after it. For example, a group of 2 at index 0 with 'a' at 1 and 'b' at 2 writes "['a',
  // 'b']" and returns 3.
  const FlatToken& entry = results.data()[i++];
  if (!entry.is_group()) {
    out += "'" + std::string(entry.text()) + "'";
    return i;
  }
  out += "[";
  for (uint64_t k = 0; k < entry.item_count(); ++k) {
    if (k != 0) out += ", ";
    i = describe_entry(results, i, out);
  }
  out += "]";
  return i;
}
}  // namespace

// The loop advances by what describe_entry returns, so each top-level entry is written once with
// all its nested items. The result has the same form as describe(ParseResults), so the flat and
// token roads compare as strings.
std::string describe(const FlatResults& results) {
  std::string out = "[";
  for (uint64_t i = 0; i < results.size();) {
    if (i != 0) out += ", ";
    i = describe_entry(results, i, out);
  }
  return out + "]";
}

// The flat road appends to a FlatResults and reads a failure's position and message from
// out.error(). A failed match must have appended nothing, even when children matched before the
// failure. The result uses parse_at's format, so check_roads compares the two by equality.
std::string parse_into_at(const ParserElement& e, std::string_view text, uint64_t pos) {
  ParseContext ctx{text.data(), text.size(), 1};
  FlatResults out;
  const Match m = e.parse_into(ctx, pos, out);
  EXPECT_EQ(ctx.skip_whitespace, 1) << "the context flag must be restored";
  if (!m.matched) {
    EXPECT_EQ(out.size(), 0u) << "a failure leaves no entry behind";
    return "fail@" + std::to_string(out.error().position) + ": " + std::string(out.error().message);
  }
  EXPECT_GE(m.end, pos);
  EXPECT_LE(m.end, text.size());
  return "end=" + std::to_string(m.end) + " " + describe(out);
}

// try_match_at yields only an end and no tokens; std::nullopt stands for no match, and an end is
// checked to lie within [pos, size].
std::optional<uint64_t> match_at(const ParserElement& e, std::string_view text, uint64_t pos) {
  const Match m = e.try_match_at(text.data(), text.size(), pos);
  if (!m.matched) return std::nullopt;
  EXPECT_GE(m.end, pos);
  EXPECT_LE(m.end, text.size());
  return m.end;
}

// ---- Roads ------------------------------------------------------------------------------

namespace {

// Any byte at or above 0x80 belongs to a multi-byte UTF-8 character, which is the only place the
// byte-wise and character-wise Word and Char roads can differ.
bool beyond_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}
// Marks departures that can show on every text, so may_depart never rules them out.
bool any_text(std::string_view) { return true; }
// Only the vertical tab separates the expression's whitespace class from the five bytes that
// try_match_at scans.
bool has_vertical_tab(std::string_view text) { return text.find('\v') != std::string_view::npos; }

// Every way in which the engine's try_match_at departs from parse_impl, and the texts on
// which it can show. Everything else must agree.
struct DepartureRow {
  Departure departure;
  const char* kind;
  const char* what;
  // Decides, through may_depart, whether check_roads and expect_roads_agree let try_match_at
  // differ from parse_impl on a given text.
  bool (*shows_on)(std::string_view text);
};
// may_depart reads the first row whose departure matches, so each Departure needs at most one row;
// None has no row and therefore never departs.
constexpr DepartureRow kDepartures[] = {
    {Departure::WordBytes, "Word",
     "try_match_at tests each byte as a member value; parse_impl takes a first character whole and reads the "
     "characters U+0080..U+00FF of the sets as code points",
     &beyond_ascii},
    {Departure::CharBytes, "Char",
     "try_match_at takes one byte; parse_impl takes a lead byte's whole character and fails on a continuation byte",
     &beyond_ascii},
    {Departure::ZeroWidthFirst, "OneOrMore",
     "try_match_at accepts a zero-width first repetition, which parse_impl does not count", &any_text},
    {Departure::RegexWhitespaceRun, "Regex",
     "\\s+ and \\s*: try_match_at scans the bytes 9, 10, 12, 13 and 32; the expression takes the vertical tab too",
     &has_vertical_tab},
    {Departure::RegexEmptyRun, "Regex", "\\s*: try_match_at finds no run where the expression matches the empty text",
     &any_text},
};

// "end=<end>" or "none", as a RoadCase's `match` reads.
std::string describe_match(const std::optional<uint64_t>& end) { return end ? "end=" + std::to_string(*end) : "none"; }

// try_match_at's description as it must read when it agrees with parse_impl's.
std::string agreeing_match(const std::string& parsed) {
  // A failure ("fail@...") agrees with no match. A success such as "end=3 ['a']" agrees with
  // "end=3", the text before the first space, and the rfind at 0 is a prefix test.
  if (parsed.rfind("end=", 0) != 0) return "none";
  return parsed.substr(0, parsed.find(' '));
}

}  // namespace

// Answers false for a departure the table does not list, so a case naming it fails the check in
// check_roads.
bool may_depart(Departure d, std::string_view text) {
  for (const DepartureRow& row : kDepartures) {
    if (row.departure == d) return row.shows_on(text);
  }
  return false;
}

namespace {
// Where pos is the position parse_from_start starts at (after the leading whitespace when
// the element skips it, else 0): parse_from_start and its flat form give parse_impl's tokens
// or failure, `parsed` (parse_at's description).
void expect_start_roads(const ParserElement& e, std::string_view text, uint64_t pos, const std::string& parsed) {
  // parse_from_start begins after the leading whitespace only when the element skips it. For
  // example, on "  a" a skipping element starts at 2, and the check runs only when pos is that
  // start.
  const uint64_t start = e.skips_whitespace() ? advance_past_whitespace(text.data(), text.size(), 0) : 0;
  if (pos != start) return;
  // On success the "end=N " prefix is dropped, since parse_start gives only tokens; a failure must
  // match in full, position and message included.
  const bool ok = parsed.rfind("end=", 0) == 0;
  EXPECT_EQ(parse_start(e, text), ok ? parsed.substr(parsed.find(' ') + 1) : parsed) << "parse_from_start";
  // The flat form of parse_from_start must read exactly like the token form.
  EXPECT_EQ(parse_start_into(e, text), parse_start(e, text)) << "the flat road's parse_from_start";
}
}  // namespace

// Only the WhitespaceRun mode departs. Matching the anchored expression against the empty text
// tells whether the \s* departure, where try_match_at finds no run, can show as well.
std::vector<Departure> departures_of(const RegexElement& e) {
  if (e.mode != RegexMode::WhitespaceRun) return {};
  uint64_t end;
  if (e.anchored->match_prefix("", 0, &end)) return {Departure::RegexWhitespaceRun, Departure::RegexEmptyRun};
  return {Departure::RegexWhitespaceRun};
}

void check_roads(const RoadCase& c) {
  // Every failure below carries the case's name, text and position.
  SCOPED_TRACE(std::string(c.name) + " on '" + c.text + "' at " + std::to_string(c.pos));
  const ParserElement& e = *c.element;
  const std::string parsed = parse_at(e, c.text, c.pos);
  // The case's expected parse_impl description is checked first; the other roads are then measured
  // against it.
  EXPECT_EQ(parsed, c.parse);
  const std::string matched = describe_match(match_at(e, c.text, c.pos));
  // With no departure named, try_match_at must agree with parse_impl. With one named, the text
  // must be able to show it, the match must equal the case's own `match`, and it must really
  // differ, so a case never names a departure that does not happen.
  if (c.departure == Departure::None) {
    EXPECT_EQ(matched, agreeing_match(parsed)) << "try_match_at departs from parse_impl";
  } else {
    EXPECT_TRUE(may_depart(c.departure, c.text)) << "this departure cannot show on this text";
    EXPECT_EQ(matched, c.match);
    EXPECT_NE(matched, agreeing_match(parsed)) << "the case names a departure, but the roads agree";
  }
  // The start road and the flat road are checked against the same parse_impl description.
  expect_start_roads(e, c.text, c.pos, parsed);
  EXPECT_EQ(parse_into_at(e, c.text, c.pos), parsed) << "parse_into departs from parse_impl";
}

// The exhaustive check has no expected strings; instead it checks that the roads agree and that
// the element keeps its own promises about where matches begin. If any of the listed departures
// can show on the text, the try_match_at comparison is skipped, but the other checks still run.
void expect_roads_agree(const ParserElement& e, std::string_view text, uint64_t pos,
                        std::span<const Departure> departures) {
  SCOPED_TRACE("text '" + std::string(text) + "' at " + std::to_string(pos));
  const std::string parsed = parse_at(e, text, pos);
  const std::string matched = describe_match(match_at(e, text, pos));
  bool may_differ = false;
  for (const Departure d : departures) may_differ = may_differ || may_depart(d, text);
  if (!may_differ) {
    EXPECT_EQ(matched, agreeing_match(parsed)) << "try_match_at departs from parse_impl";
  }
  // These checks need a byte at pos, so they are skipped at the end of the text.
  if (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // first_bytes must include the first byte of every match, so both roads must fail when the
    // byte at pos is outside it.
    if (!e.first_bytes().contains(byte)) {
      EXPECT_TRUE(parsed.rfind("fail@", 0) == 0 && matched == "none") << "a match begins outside first_bytes";
    }
    // An element that skips whitespace first must match from inside a whitespace run exactly as it
    // does from the run's end.
    if (e.skips_whitespace_first() && is_skipped_whitespace(byte)) {
      const uint64_t after = advance_past_whitespace(text.data(), text.size(), pos);
      EXPECT_EQ(matched, describe_match(match_at(e, text, after))) << "try_match_at after the whitespace run";
    }
  }
  // A line-start element may only match at position 0, just after a '\n', or at skipped whitespace
  // whose run ends at such a position; anywhere else both roads must fail.
  if (e.starts_at_line_start()) {
    const auto line_start = [&text](uint64_t p) { return p == 0 || text[p - 1] == '\n'; };
    const bool run_to_line_start = pos < text.size() && is_skipped_whitespace(static_cast<unsigned char>(text[pos])) &&
                                   line_start(advance_past_whitespace(text.data(), text.size(), pos));
    if (!line_start(pos) && !run_to_line_start) {
      EXPECT_TRUE(parsed.rfind("fail@", 0) == 0 && matched == "none") << "a match begins away from a line start";
    }
  }
  expect_start_roads(e, text, pos, parsed);
  EXPECT_EQ(parse_into_at(e, text, pos), parsed) << "parse_into departs from parse_impl";
  // parse_impl is run again because parse_at returns only a description, and the UTF-8 check needs
  // the tokens themselves.
  ParseContext ctx{text.data(), text.size(), 1};
  const ParseOutcome o = e.parse_impl(ctx, pos);
  EXPECT_TRUE(!o.ok || tokens_whole(o.results)) << "a token holds part of a character: " << parsed;
}

// ---- Grammars -----------------------------------------------------------------------------

namespace {
// A function-local static, so the registry exists before any forward() call, including calls made
// during static initialisation.
std::vector<ElementRef>& made_forwards() {
  static std::vector<ElementRef> forwards;
  return forwards;
}

class BreakCycles final : public ::testing::Environment {
 public:
  // Runs once after all tests. It points every registered forward at an empty ElementRef, which
  // drops targets that refer back to their own forward, as in r <<= a + Optional(r), and then
  // empties the registry.
  void TearDown() override {
    for (const ElementRef& f : made_forwards()) set_target(f, ElementRef());
    made_forwards().clear();
  }
};
// Registered during static initialisation; gtest's AddGlobalTestEnvironment takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment* const kBreakCycles = ::testing::AddGlobalTestEnvironment(new BreakCycles);
}  // namespace

// Every forward made by the helpers goes through here, so BreakCycles can reset it at teardown.
ElementRef forward() {
  ElementRef f = ElementRef::make<ForwardElement>();
  made_forwards().push_back(f);
  return f;
}

// The element must be a ForwardElement, since the static_cast does not check; forward_set is
// called through a const reference.
void set_target(const ElementRef& forward, ElementRef target) {
  static_cast<const ForwardElement&>(*forward).forward_set(std::move(target));
}

namespace {
// A two-byte character, used throughout to reach the multi-byte paths of each element.
const std::string kEAcute = "\xc3\xa9";

template <class T>
ElementRef leaf() {
  return ElementRef::make<T>();
}
// The one-argument form passes a null body; the two-argument form passes the body's address.
ElementRef word(std::string_view init) { return new_word_element(init, nullptr); }
ElementRef word(std::string_view init, std::string_view body) { return new_word_element(init, &body); }
}  // namespace

// The two forwards exist before the root is built, so node() can refer to them. Their targets are
// set afterwards, and may refer to either forward, which closes the cycles. When recursive is
// false the forwards are still made, but a_forward and terminal never return them.
ElementRef RandomGrammars::make(int depth, bool recursive) {
  recursive_ = recursive;
  forwards_ = {forward(), forward()};
  ElementRef root = node(depth);
  for (const ElementRef& f : forwards_) set_target(f, node(depth));
  return root;
}

ElementRef RandomGrammars::make_alternation(int depth, bool recursive) {
  recursive_ = recursive;
  forwards_ = {forward(), forward()};
  std::vector<ElementRef> alternatives;
  // Each alternative is a full node when pick(3) is 0, and a terminal otherwise.
  for (uint32_t n = 1 + pick(6); n > 0; --n) alternatives.push_back(pick(3) == 0 ? node(depth) : terminal());
  for (const ElementRef& f : forwards_) set_target(f, node(depth));
  return ElementRef::make<MatchFirstElement>(std::move(alternatives));
}

// The count is pick(most + 1) alphabet entries. Since the e-acute entry is added whole, the byte
// length can exceed the count, but the text never splits a character.
std::string RandomGrammars::text(uint32_t most) {
  static const std::string kAlphabet[] = {"a", "b", "A", " ", "\n", "\t", "'", "\\", kEAcute};
  constexpr uint32_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0];
  std::string t;
  for (uint32_t n = pick(most + 1); n > 0; --n) t += kAlphabet[pick(kLetters)];
  return t;
}

// AndElement asks for at least one child and MatchFirstElement for none, so a MatchFirst with no
// alternatives can arise.
std::vector<ElementRef> RandomGrammars::children(int depth, uint32_t least) {
  std::vector<ElementRef> out;
  for (uint32_t n = least + pick(3); n > 0; --n) out.push_back(node(depth - 1));
  return out;
}

ElementRef RandomGrammars::node(int depth) {
  // A depth of 0 always gives a terminal, which bounds the tree; pick(4) == 0 also stops early.
  if (depth == 0 || pick(4) == 0) return terminal();
  switch (pick(11)) {
    case 0: return ElementRef::make<AndElement>(children(depth, 1));
    case 1: return ElementRef::make<MatchFirstElement>(children(depth, 0));
    case 2: return wrap<OptionalElement>(node(depth - 1));
    case 3: return wrap<ZeroOrMoreElement>(node(depth - 1));
    case 4: return wrap<OneOrMoreElement>(node(depth - 1));
    // The count comes from pick(3) and may be zero.
    case 5: return wrap<ExactlyElement>(node(depth - 1), uint64_t{pick(3)});
    case 6: return wrap<GroupElement>(node(depth - 1));
    case 7: return wrap<SuppressElement>(node(depth - 1));
    case 8: return wrap<CombineElement>(node(depth - 1));
    case 9: return wrap<SkipToElement>(node(depth - 1));
    default: return a_forward();
  }
}

// Without recursion no forward may appear, so a terminal takes its place.
ElementRef RandomGrammars::a_forward() { return recursive_ ? forwards_[pick(2)] : terminal(); }

ElementRef RandomGrammars::terminal() {
  const std::string_view escape = "\\";
  switch (pick(18)) {
    case 0: return lit("a");
    case 1: return lit("ab");
    case 2: return lit(kEAcute);
    case 3: return new_caseless_literal_element("a");
    case 4: return new_keyword_element("a");
    case 5: return new_caseless_keyword_element("ab");
    case 6: return new_char_element("b" + kEAcute);
    case 7: return word("ab");
    // The quote is "'" with backslash as the escape, and each of the two flags is chosen at
    // random.
    case 8: return new_quoted_string_element("'", &escape, pick(2) == 0, pick(2) == 0);
    // The second pattern can match the empty text.
    case 9: return make_regex_element(pick(2) == 0 ? "a[ab]*" : "\\s*b?").element;
    case 10: return leaf<EmptyElement>();
    case 11: return leaf<NoMatchElement>();
    case 12: return leaf<LineStartElement>();
    case 13: return leaf<LineEndElement>();
    case 14: return leaf<StringStartElement>();
    case 15: return leaf<StringEndElement>();
    case 16: return leaf<RestOfLineElement>();
    // Falls back to a forward when recursive, otherwise to lit("b").
    default: return recursive_ ? forwards_[pick(2)] : lit("b");
  }
}

std::vector<Grammar> small_grammars() {
  const ElementRef a = lit("a");
  const ElementRef b = lit("b");
  const ElementRef opt_a = wrap<OptionalElement>(a);
  // Recursion on the right: each step consumes an 'a' before the forward is reached again.
  const ElementRef recursive = forward();  // r <<= a + Optional(r)
  set_target(recursive, over<AndElement>({a, wrap<OptionalElement>(recursive)}));
  const ElementRef left = forward();  // l <<= l + b | a
  set_target(left, over<MatchFirstElement>({over<AndElement>({left, b}), a}));
  // The same left recursion reached through Suppress (try_match_at inside parse_impl) and
  // through Combine (parse_impl inside try_match_at): both roads must cut it alike.
  const ElementRef left_suppressed = forward();  // s <<= Suppress(s) + b | a
  set_target(left_suppressed,
             over<MatchFirstElement>({over<AndElement>({wrap<SuppressElement>(left_suppressed), b}), a}));
  const ElementRef left_combined = forward();  // c <<= Combine(c) + b | a
  set_target(left_combined, over<MatchFirstElement>({over<AndElement>({wrap<CombineElement>(left_combined), b}), a}));
  // The escape character for the tab-quoted string.
  const std::string_view escape_b = "b";
  // The named departures mark texts on which try_match_at may differ. Char and Word over bytes at
  // or above 0x80 get CharBytes or WordBytes, and OneOrMore over Optional gets ZeroWidthFirst. The
  // regex entries name none here, since departures_of derives theirs.
  return {
      {"Literal a", a},
      {"Literal e-acute", lit(kEAcute)},
      {"CaselessLiteral A", new_caseless_literal_element("A")},
      {"Keyword a", new_keyword_element("a")},
      {"CaselessKeyword AB", new_caseless_keyword_element("AB")},
      {"Char a, e-acute", new_char_element("a" + kEAcute), Departure::CharBytes},
      {"Word ab", word("ab")},
      {"Word a, a e-acute", word("a", "a" + kEAcute), Departure::WordBytes},
      {"Word A-tilde", word("\xc3\x83"), Departure::WordBytes},
      {"QuotedString a", new_quoted_string_element("a", nullptr, false, true)},
      {"QuotedString tab, escape b", new_quoted_string_element("\t", &escape_b, false, true)},
      {"QuotedString a multiline raw", new_quoted_string_element("a", nullptr, true, false)},
      {"QuotedString e-acute", new_quoted_string_element(kEAcute, nullptr, false, true)},
      {"Empty", leaf<EmptyElement>()},
      {"NoMatch", leaf<NoMatchElement>()},
      {"LineStart", leaf<LineStartElement>()},
      {"LineEnd", leaf<LineEndElement>()},
      {"StringStart", leaf<StringStartElement>()},
      {"StringEnd", leaf<StringEndElement>()},
      {"rest_of_line", leaf<RestOfLineElement>()},
      {"And a b", over<AndElement>({a, b})},
      {"And a rest_of_line", over<AndElement>({a, leaf<RestOfLineElement>()})},
      {"And LineStart a LineEnd", over<AndElement>({leaf<LineStartElement>(), a, leaf<LineEndElement>()})},
      {"MatchFirst line-anchored",
       over<MatchFirstElement>({over<AndElement>({leaf<LineStartElement>(), b}),
                                wrap<CombineElement>(over<AndElement>({leaf<LineStartElement>(), a}))}),
       Departure::None, true},
      {"OneOrMore Group StringStart a",
       wrap<OneOrMoreElement>(wrap<GroupElement>(over<AndElement>({leaf<StringStartElement>(), a})))},
      {"MatchFirst b a | a | Empty", over<MatchFirstElement>({over<AndElement>({b, a}), a, leaf<EmptyElement>()})},
      {"MatchFirst none", over<MatchFirstElement>({})},
      {"MatchFirst of leaves",
       over<MatchFirstElement>(
           {lit("b"), new_caseless_keyword_element("AB"), new_char_element(kEAcute + "\t"), word("a"), lit("a")}),
       Departure::CharBytes},
      {"Optional a", opt_a},
      {"ZeroOrMore a | e-acute", wrap<ZeroOrMoreElement>(over<MatchFirstElement>({a, lit(kEAcute)}))},
      {"OneOrMore Word ab", wrap<OneOrMoreElement>(word("ab"))},
      {"OneOrMore Optional a", wrap<OneOrMoreElement>(opt_a), Departure::ZeroWidthFirst},
      {"Exactly 2 a", wrap<ExactlyElement>(a, uint64_t{2})},
      {"Exactly 1 Optional b", wrap<ExactlyElement>(wrap<OptionalElement>(b), uint64_t{1})},
      {"Group a Optional b", wrap<GroupElement>(over<AndElement>({a, wrap<OptionalElement>(b)}))},
      {"Suppress a b", wrap<SuppressElement>(over<AndElement>({a, b}))},
      {"Suppress OneOrMore Optional a", wrap<SuppressElement>(wrap<OneOrMoreElement>(opt_a))},
      {"Combine a b", wrap<CombineElement>(over<AndElement>({a, b})), Departure::None, true},
      {"Combine Suppress Char e-acute", wrap<CombineElement>(wrap<SuppressElement>(new_char_element(kEAcute))),
       Departure::None, true},
      {"SkipTo b", wrap<SkipToElement>(b)},
      {"SkipTo Char copyright", wrap<SkipToElement>(new_char_element("\xc2\xa9"))},
      {"SkipTo StringEnd", wrap<SkipToElement>(leaf<StringEndElement>())},
      {"Forward recursive", recursive},
      {"Forward left-recursive", left},
      {"Forward left-recursive through Suppress", left_suppressed},
      {"Forward left-recursive through Combine", left_combined, Departure::None, true},
      {"Forward unset", forward()},
      // Regex: a byte DFA answers (its first bytes too), the one-byte mode, a pattern that
      // matches the empty text, one beyond ASCII, a caseless one, and RE2 alone (an assertion).
      {"Regex a[ab]*", make_regex_element("a[ab]*").element},
      {"Regex [ab]", make_regex_element("[ab]").element},
      {"Regex a*|b", make_regex_element("a*|b").element},
      {"Regex [e-acute a]+", make_regex_element("[" + kEAcute + "a]+").element},
      {"Regex (?i)ab|\\t", make_regex_element("(?i)ab|\\t").element},
      {"Regex \\s+b", make_regex_element("\\s+b").element},
      {"Regex \\ba", make_regex_element("\\ba").element},
  };
}

// Builds every text of 0 to 4 letters over the 7-letter alphabet, one length at a time. Indices
// [from, to) hold the previous length's texts, and each is extended by every letter, giving 1 + 7
// + 49 + 343 + 2401 = 2801 texts.
std::vector<std::string> short_texts() {
  const std::string alphabet[] = {"a", "b", "A", " ", "\t", "\n", kEAcute};
  std::vector<std::string> texts{""};
  size_t from = 0;
  for (int length = 1; length <= 4; ++length) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i) {
      for (const std::string& c : alphabet) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  return texts;
}

namespace {
// decode_utf8_strict gives length 0 where no whole valid character starts, and the empty string
// counts as whole.
bool whole_utf8(std::string_view s) {
  for (uint64_t i = 0; i < s.size();) {
    const DecodedChar c = decode_utf8_strict(s.data(), s.size(), i);
    if (c.length == 0) return false;
    i += c.length;
  }
  return true;
}
// List tokens are whole when each item, checked recursively, is whole.
bool token_whole(const Token& t) {
  if (t.is_str()) return whole_utf8(t.text());
  for (const Token& item : t.items()) {
    if (!token_whole(item)) return false;
  }
  return true;
}
}  // namespace

// Used by expect_roads_agree to require that no string token splits a UTF-8 character.
bool tokens_whole(const ParseResults& results) {
  for (const Token& t : results) {
    if (!token_whole(t)) return false;
  }
  return true;
}

// Writes each span found by MatchIterator as "start-end" and joins them with commas, such as
// "0-1,2-4"; no match gives the empty string.
std::string spans_of(const regex::Expression& expression, std::string_view text) {
  regex::MatchIterator it(expression, text.data(), text.size());
  std::string out;
  uint64_t s;
  uint64_t e;
  while (it.next(&s, &e)) {
    if (!out.empty()) out += ",";
    out += std::to_string(s) + "-" + std::to_string(e);
  }
  return out;
}

namespace {
// A failed match compares as std::nullopt whatever end value was left behind, so only the ends of
// successful matches are compared.
std::optional<uint64_t> prefix_end(bool matched, uint64_t end) { return matched ? std::optional(end) : std::nullopt; }
}  // namespace

// Compares the fast and plain forms of the regex element at each starting position. Anchored
// prefix matches and unanchored searches from that position must agree, and whole-text iteration
// must agree with find_plain stepped through iterated_spans.
void expect_dfa_agrees_with_re2(const RegexElement& e, std::string_view text) {
  SCOPED_TRACE("on '" + std::string(text) + "'");
  const uint64_t n = text.size();
  // The loop includes pos == n, where both forms see an empty remainder; positions after 0 come
  // from next_character_boundary applied to pos + 1.
  for (uint64_t pos = 0; pos <= n; pos = next_character_boundary(text.data(), n, pos + 1)) {
    uint64_t fast = 0;
    uint64_t plain = 0;
    const bool f = e.anchored->match_prefix(text.data() + pos, n - pos, &fast);
    const bool p = e.anchored->match_prefix_plain(text.data() + pos, n - pos, &plain);
    ASSERT_EQ(prefix_end(f, fast), prefix_end(p, plain)) << "anchored at " << pos;
    // No match begins at a byte outside the element's first bytes.
    if (pos < n && !e.first_bytes().contains(static_cast<unsigned char>(text[pos]))) {
      ASSERT_FALSE(p) << "a match at " << pos << " begins outside first_bytes";
    }
    uint64_t fs = 0;
    uint64_t fe = 0;
    uint64_t ps = 0;
    uint64_t pe = 0;
    // Searches start at pos but scan the whole text, and the spans are compared only when both
    // forms found one.
    const bool ff = e.unanchored->find(text.data(), n, pos, &fs, &fe);
    const bool pf = e.unanchored->find_plain(text.data(), n, pos, &ps, &pe);
    ASSERT_EQ(ff, pf) << "search from " << pos;
    if (ff) {
      ASSERT_EQ(std::make_pair(fs, fe), std::make_pair(ps, pe)) << "search from " << pos;
    }
  }
  // MatchIterator's spans, including how it steps past each match, must read the same as iterating
  // find_plain.
  const std::string plain_iteration = iterated_spans([&](uint64_t from, uint64_t* s, uint64_t* end) {
    return e.unanchored->find_plain(text.data(), n, from, s, end);
  });
  ASSERT_EQ(spans_of(*e.unanchored, text), plain_iteration);
}

// A pattern that fails to build reads "error: " plus the build's message, so expected strings can
// name build errors.
std::string spans(std::string_view pattern, std::string_view text) {
  RegexBuild b = make_regex_element(pattern);
  if (!b.element) return "error: " + b.error;
  return spans_of(*regex_of(b).unanchored, text);
}

// The ASSERT inside the loop returns from the whole function, so a pattern that builds when it
// should not stops the remaining cases.
void run_regex_cases(const std::vector<RegexCase>& cases) {
  for (const RegexCase& c : cases) {
    SCOPED_TRACE("pattern /" + c.pattern + "/ on '" + c.text + "'");
    const std::string got = spans(c.pattern, c.text);
    const std::string want = c.expected;
    if (want.rfind("error: ", 0) == 0) {
      ASSERT_EQ(got.rfind("error: ", 0), 0u) << got;
      const size_t last = got.rfind("error: ");
      // The expected text after its 7-character "error: " prefix must appear at or after the last
      // "error: " in the result.
      EXPECT_NE(got.find(want.substr(7), last), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }
}

std::string random_pattern(std::mt19937& rng, int depth, const std::vector<std::string>& leaves,
                           const std::vector<std::string>& counts) {
  // rng() % 10 chooses the shape: below 3 a leaf, 3 to 4 a concatenation, 5 to 6 an alternation,
  // and otherwise a counted group. Depth 0 always gives a leaf, and the same rng seed always gives
  // the same pattern.
  const unsigned r = rng() % 10;
  if (depth == 0 || r < 3) return leaves[rng() % leaves.size()];
  if (r < 5) return random_pattern(rng, depth - 1, leaves, counts) + random_pattern(rng, depth - 1, leaves, counts);
  if (r < 7) {
    // The non-capturing group keeps the alternation from spreading into a surrounding
    // concatenation.
    return "(?:" + random_pattern(rng, depth - 1, leaves, counts) + "|" +
           random_pattern(rng, depth - 1, leaves, counts) + ")";
  }
  // The group makes the count from counts apply to the whole subpattern, not just its last piece.
  return "(?:" + random_pattern(rng, depth - 1, leaves, counts) + ")" + counts[rng() % counts.size()];
}

}  // namespace vantorel::testing
