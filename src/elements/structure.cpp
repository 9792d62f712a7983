// The combinators, each one body over its road (roads.hpp). Each checks the stack guard once
// on entry (its children run deeper, its own loop does not), skips whitespace before a child
// by child_start's rule, and passes a child's failure on as the very failure the child
// recorded. A stack-guard failure is never swallowed (see stack_guard.hpp).
#include "elements/structure.hpp"

#include <cstring>

#include "elements/flat_results.hpp"
#include "elements/scan_memo.hpp"

namespace vantorel {

namespace {

constexpr std::string_view kNoAlternativesMessage = "No match found";
constexpr std::string_view kAtLeastOneMessage = "Expected at least one match";
constexpr std::string_view kNoProgressMessage = "No progress in Exactly";
constexpr std::string_view kSuppressMessage = "Suppress: no match";
constexpr std::string_view kSkipToMessage = "SkipTo: target not found";
constexpr std::string_view kCombineInsideMessage = "Combine: match starts inside a character";

constexpr uint64_t kUnlimited = UINT64_MAX;

// ---- the one repetition loop ------------------------------------------------------------
// ZeroOrMore, OneOrMore and Exactly differ only in what they make of the way the loop
// stopped. A repetition is zero-width when it ends where child_start placed it; it stops the
// loop and its tokens are cut, so every counted repetition advances at least one byte and
// every loop ends.

enum class RepeatStop : uint8_t {
  Limit,      // `limit` repetitions were counted
  Miss,       // a repetition failed (its failure is the one recorded last)
  ZeroWidth,  // a repetition succeeded without consuming text
};

struct Repeat {
  RepeatStop stop;
  uint64_t end;    // end of the last counted repetition, or pos when none
  uint64_t at;     // where the repetition that stopped the loop ran (after child_start's skip)
  uint64_t count;  // counted repetitions
  bool too_deep;   // the miss was the stack guard's: what the loop kept is cut
  Match miss;      // when stop is Miss, the child's answer (Match::none() for a byte outside `starts`)
};

// The tokens of counted repetitions stay kept. `starts`, when given, is the child's
// first_bytes: a repetition placed before a byte outside it is a miss without a try, since
// the child would fail there and do nothing else. Only the loops that drop the failure of the
// miss that stops them (ZeroOrMore, OneOrMore) pass it; the failure recorded last then is
// an older one, which nothing reads after a success.
template <class R>
Repeat repeat(R road, const ParserElement& child, uint64_t pos, uint64_t limit,
              const ByteSet* starts = nullptr) noexcept {
  const auto start = road.mark();
  uint64_t p = pos;
  uint64_t count = 0;
  while (count < limit) {
    const uint64_t q = road.child_start(child, p);
    if (starts != nullptr && q < road.length() && !starts->contains(static_cast<unsigned char>(road.text()[q]))) {
      return {RepeatStop::Miss, p, q, count, false, Match::none()};
    }
    const auto mark = road.mark();
    const Match m = road.run(child, q);
    if (!m.matched) {
      const bool too_deep = road.stopped(m);
      if (too_deep) road.cut(start);
      return {RepeatStop::Miss, p, q, count, too_deep, m};
    }
    if (m.end == q) {
      road.cut(mark);
      return {RepeatStop::ZeroWidth, p, q, count, false, Match::none()};
    }
    p = m.end;
    ++count;
  }
  return {RepeatStop::Limit, p, p, count, false, Match::none()};
}

// The verdict road of a kind whose answer there is its child's (Group, Suppress): the stack
// guard's check, then the child's try_match_at. A function of its own, so that the call into
// it and the child's call are both tail calls and a recursive grammar keeps no frame here
// (a body inlined into its operation loses the tail call when it has a second return).
[[gnu::noinline]] Match childs_verdict(const ParserElement& child, const char* text, uint64_t length,
                                       uint64_t pos) noexcept {
  if (stack_nearly_exhausted()) return Match::too_deep();
  return child.try_match_at(text, length, pos);
}

}  // namespace

// ---- the three operations ---------------------------------------------------------------
// Each is the combinator's body on one road; the bodies below are compiled into them
// (Combinator is instantiated for each combinator after its body).

template <class E, class Base>
ParseOutcome Combinator<E, Base>::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  ParseOutcome outcome;
  const Match m = static_cast<const E&>(*this).run(PlainRoad(ctx, outcome.results, outcome.error), pos);
  plain_outcome(outcome, m);
  return outcome;
}

template <class E, class Base>
Match Combinator<E, Base>::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  return static_cast<const E&>(*this).run(FlatRoad(ctx, out), pos);
}

template <class E, class Base>
Match Combinator<E, Base>::try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept {
  return static_cast<const E&>(*this).run(VerdictRoad(text, length), pos);
}

// And's body is in structure.hpp (its try_match_at too).
template class Combinator<AndElement, ElementWithStartRule>;

// ---- MatchFirst -------------------------------------------------------------------------

// Skipping the alternatives that cannot start at a byte changes nothing but the work: each
// would fail there and do nothing else, and a failure of theirs would be overwritten by a
// later one. The table stops at 255 (a later first candidate starts the search at 255).
// Its match begins with one of the alternatives, at its own position; none matches with no
// alternatives.
StartRule MatchFirstElement::start_rule(const std::vector<ElementRef>& alternatives) noexcept {
  StartRule rule{ByteSet(), !alternatives.empty(), !alternatives.empty()};
  for (const ElementRef& alternative : alternatives) {
    rule.bytes = rule.bytes | alternative->first_bytes();
    rule.after_whitespace = rule.after_whitespace && alternative->skips_whitespace_first();
    rule.at_line_start = rule.at_line_start && alternative->starts_at_line_start();
  }
  return rule;
}

MatchFirstElement::MatchFirstElement(std::vector<ElementRef> alternatives) noexcept
    : Combinator(start_rule(alternatives)), exprs(std::move(alternatives)) {
  constexpr size_t kMost = 255;
  const size_t n = exprs.size() < kMost ? exprs.size() : kMost;
  std::memset(first_candidate_, static_cast<int>(n), sizeof first_candidate_);
  for (size_t i = n; i > 0; --i) {
    const ByteSet first = exprs[i - 1]->first_bytes();
    for (unsigned b = 0; b < 256; ++b) {
      if (first.contains(b)) first_candidate_[b] = static_cast<uint8_t>(i - 1);
    }
  }
  literals_.reserve(exprs.size());
  for (const ElementRef& alternative : exprs)
    literals_.push_back(dynamic_cast<const LiteralElement*>(alternative.get()));
}

// A failed alternative leaves nothing kept but its failure, which the next one's replaces:
// when every alternative fails, the last one's failure is the result (not the one that
// reached furthest), and only one failure is held at a time.
template <class R>
Match MatchFirstElement::run(R road, uint64_t pos) const noexcept {
  if (exprs.empty()) return road.fail(kNoAlternativesMessage, pos);
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  size_t i = first_candidate(road.text(), road.length(), pos);
  // When no alternative can start at the byte, the last one still runs, for its failure;
  // the verdict road has no failure to report.
  if constexpr (!R::kVerdict) i = i < exprs.size() ? i : exprs.size() - 1;
  for (; i < exprs.size(); ++i) {
    const Match m = road.run_alternative(*exprs[i], literals_[i], pos);
    if (m.matched || road.stopped(m)) return m;
  }
  return Match::none();
}
template class Combinator<MatchFirstElement, ElementWithStartRule>;

// ---- Optional ---------------------------------------------------------------------------

// The child's failure is dropped: a success at pos with no tokens.
template <class R>
Match OptionalElement::run(R road, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  const Match m = road.run(*expr, pos);
  if (m.matched || road.stopped(m)) return m;
  return Match::at(pos);
}
template class Combinator<OptionalElement, ParserElement>;

// ---- ZeroOrMore -------------------------------------------------------------------------

// The end is that of the last repetition that consumed text: whitespace skipped before the
// attempt that stopped the loop is not consumed.
template <class R>
Match ZeroOrMoreElement::run(R road, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  const Repeat run = repeat(road, *expr, pos, kUnlimited, &expr_first);
  if (run.too_deep) return run.miss;
  return Match::at(run.end);
}
template class Combinator<ZeroOrMoreElement, ParserElement>;

// ---- OneOrMore --------------------------------------------------------------------------

// With no counted repetition the failure is this element's own, at pos (before the first
// attempt's whitespace); the child's failure is dropped.
template <class R>
Match OneOrMoreElement::run(R road, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  uint64_t from = pos;
  if constexpr (R::kVerdict) {
    // Where the verdict road departs: it accepts the first repetition even when it is
    // zero-width, so a child that matches empty where child_start places it (q) gives a
    // match ending at q, where parse_impl fails.
    const Match first = road.run(*expr, road.child_start(*expr, pos));
    if (!first.matched) return first;
    from = first.end;
  }
  const Repeat run = repeat(road, *expr, from, kUnlimited, &expr_first);
  if (run.too_deep) return run.miss;
  // The other roads count only the repetitions that consumed text.
  if constexpr (!R::kVerdict) {
    if (run.count == 0) return road.fail(kAtLeastOneMessage, pos);
  }
  return Match::at(run.end);
}
template class Combinator<OneOrMoreElement, ElementWithStartRule>;

// ---- Exactly ----------------------------------------------------------------------------

// A miss passes the child's failure on; a zero-width repetition fails where it ran.
template <class R>
Match ExactlyElement::run(R road, uint64_t pos) const noexcept {
  if (count == 0) return Match::at(pos);
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  const auto mark = road.mark();
  const Repeat run = repeat(road, *expr, pos, count);
  if (run.stop == RepeatStop::Limit) return Match::at(run.end);
  road.cut(mark);
  if (run.stop == RepeatStop::Miss) return run.miss;
  return road.fail(kNoProgressMessage, run.at);
}
template class Combinator<ExactlyElement, ElementWithStartRule>;

// ---- Group ------------------------------------------------------------------------------

// The child's tokens, in their order, become one Group token (possibly empty). The verdict
// road makes no group: its answer is the child's, as it comes.
template <class R>
Match GroupElement::run(R road, uint64_t pos) const noexcept {
  if constexpr (R::kVerdict) {
    return childs_verdict(*expr, road.text(), road.length(), pos);
  } else {
    if (stack_nearly_exhausted()) return road.too_deep(pos);
    const auto head = road.open_group();
    const Match m = road.run(*expr, pos);
    if (!m.matched) {
      road.cancel_group(head);
      return m;
    }
    road.close_group(head);
    return m;
  }
}
template class Combinator<GroupElement, ElementWithStartRule>;

// ---- Suppress ---------------------------------------------------------------------------

// The child's tokens are never built: every road matches through its try_match_at, so the
// child's try_match_at rules (where they depart from parse_impl, and child_start's skip as
// if the context flag were 1) show in parse_impl too. On the verdict road the answer is the
// child's, as it comes.
template <class R>
Match SuppressElement::run(R road, uint64_t pos) const noexcept {
  if constexpr (R::kVerdict) {
    return childs_verdict(*expr, road.text(), road.length(), pos);
  } else {
    if (stack_nearly_exhausted()) return road.too_deep(pos);
    const Match m = expr->try_match_at(road.text(), road.length(), pos);
    if (m.matched) return m;
    if (m.is_too_deep()) return road.too_deep(pos);
    return road.fail(kSuppressMessage, pos);
  }
}
template class Combinator<SuppressElement, ElementWithStartRule>;

// ---- Combine ----------------------------------------------------------------------------

namespace {
// Clears the context's whitespace flag for the child and puts the old value back on every
// path out.
class SkipWhitespaceOff {
 public:
  explicit SkipWhitespaceOff(ParseContext& ctx) noexcept : ctx_(ctx), saved_(ctx.skip_whitespace) {
    ctx.skip_whitespace = 0;
  }
  SkipWhitespaceOff(const SkipWhitespaceOff&) = delete;
  SkipWhitespaceOff& operator=(const SkipWhitespaceOff&) = delete;
  ~SkipWhitespaceOff() { ctx_.skip_whitespace = saved_; }

 private:
  ParseContext& ctx_;
  uint8_t saved_;
};

// Combine's token is the matched text, so its bounds must fall between characters. A child
// that ends inside a multi-byte character (one matched through try_match_at, such as a
// Suppress of a Char) has its end carried to the end of that character. A non-empty match
// that begins inside a character cannot give whole text and fails at pos with the fixed
// text "Combine: match starts inside a character"; an empty one is the empty token.
Match combined_end(const ParseContext& ctx, uint64_t pos, uint64_t child_end) noexcept {
  if (child_end == pos) return Match::at(pos);
  if (is_inside_character(ctx.text, ctx.length, pos)) return Match::none();
  return Match::at(next_character_boundary(ctx.text, ctx.length, child_end));
}

}  // namespace

// The child's tokens are cut as soon as it has matched; the matched text is the one token.
template <class R>
Match CombineElement::run(R road, uint64_t pos) const noexcept {
  if constexpr (R::kVerdict) {
    // Where the verdict road parses: it runs Combine's flat road with a fresh context and
    // results of its own, and keeps only the verdict and the end (nothing is allocated
    // unless a kind below has no flat road of its own).
    ParseContext ctx{road.text(), road.length(), 1};
    FlatResults out;
    const Match m = run(FlatRoad(ctx, out), pos);
    if (m.matched) return m;
    return out.failed_too_deep() ? Match::too_deep() : Match::none();
  } else {
    if (stack_nearly_exhausted()) return road.too_deep(pos);
    const auto mark = road.mark();
    const Match child = [&]() noexcept {
      SkipWhitespaceOff off(road.ctx());
      return road.run(*expr, pos);
    }();
    if (!child.matched) return child;
    road.cut(mark);
    const Match m = combined_end(road.ctx(), pos, child.end);
    if (!m.matched) return road.fail(kCombineInsideMessage, pos);
    road.push_text(pos, m.end);
    return m;
  }
}
template class Combinator<CombineElement, ElementWithStartRule>;

// ---- SkipTo -----------------------------------------------------------------------------

namespace {
// The scan of every road: the target's try_match_at at pos, pos + 1, ..., length, first
// match wins. The skipped text text[pos, p) becomes a token, so it must hold whole
// characters: a target match at a position inside a multi-byte character is passed over
// (the scan goes on to the next position), and when pos itself is inside a character only
// a match at pos (an empty skip) is taken. This is the plain road, which remembers nothing.
Match skip_scan_plain(const ParserElement& target, const char* text, uint64_t length, uint64_t pos) noexcept {
  const bool from_inside = is_inside_character(text, length, pos);
  for (uint64_t p = pos; p <= length; ++p) {
    if (p > pos && (from_inside || is_inside_character(text, length, p))) {
      if (from_inside) break;
      continue;
    }
    const Match m = target.try_match_at(text, length, p);
    if (m.matched) return Match::at(p);
    if (m.is_too_deep()) return m;
  }
  return Match::none();
}

constexpr uint64_t kNotFound = UINT64_MAX;

// The scan with the call's memo. The target is asked at pos itself first, afresh every time;
// after a miss there, the first position after pos where it matches may be known. A search
// that found its first match at m (or none up to the end) after a miss at pos0 tells every
// later search from a pos in [pos0, m) the same answer: it would try the same positions
// after its own pos and miss at all of them but m. Those facts hold whatever runs around
// the search: whether the target matches at a position p can depend on the Forwards already
// running at p (a Forward entered again at its own position misses), and the ones running
// around a search were all entered at or before its own position, below p. That is why the
// searching position itself is never answered from the memo.
Match skip_remembering(const ParserElement& target, const char* text, uint64_t length, uint64_t pos,
                       ScanMemo& memo) noexcept {
  const Match here = target.try_match_at(text, length, pos);
  if (here.matched) return Match::at(pos);
  if (here.is_too_deep() || pos == length) return here;
  uint64_t answer = 0;
  if (memo.recall(&target, ScanMemo::Topic::NextMatch, pos, &answer)) {
    return answer == kNotFound ? Match::none() : Match::at(answer);
  }
  const uint64_t learned_under = ScanMemo::epoch();
  for (uint64_t p = pos + 1; p <= length; ++p) {
    if (is_inside_character(text, length, p)) continue;
    const Match m = target.try_match_at(text, length, p);
    if (m.is_too_deep()) return m;  // final, and no fact: it depends on the stack
    if (m.matched) {
      memo.remember(learned_under, &target, ScanMemo::Topic::NextMatch, pos, p, p);
      return Match::at(p);
    }
  }
  memo.remember(learned_under, &target, ScanMemo::Topic::NextMatch, pos, length + 1, kNotFound);
  return Match::none();
}

// The scan of a SkipTo that runs outside any call's memo (parse_string, matches, a batch):
// it keeps a memo of its own while it runs, so that a target it tries at many positions (a
// QuotedString) remembers what it learns; with memos off, the plain road.
[[gnu::noinline]] Match skip_with_own_memo(const ParserElement& target, const char* text, uint64_t length,
                                           uint64_t pos) noexcept {
  ScanMemo own(text, length);
  ScanMemo* memo = ScanMemo::active(text, length);
  if (memo == nullptr) return skip_scan_plain(target, text, length, pos);
  return skip_remembering(target, text, length, pos, *memo);
}

// The scan of every road, with what the call has learned; its answers are those of
// skip_scan_plain.
Match skip_scan(const ParserElement& target, const char* text, uint64_t length, uint64_t pos) noexcept {
  if (is_inside_character(text, length, pos)) return skip_scan_plain(target, text, length, pos);
  ScanMemo* memo = ScanMemo::active(text, length);
  if (memo == nullptr) return skip_with_own_memo(target, text, length, pos);
  return skip_remembering(target, text, length, pos, *memo);
}
}  // namespace

// The skipped text is the one token; the target's match is not consumed.
template <class R>
Match SkipToElement::run(R road, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return road.too_deep(pos);
  const Match m = skip_scan(*expr, road.text(), road.length(), pos);
  if (m.is_too_deep()) return road.too_deep(pos);
  if (!m.matched) return road.fail(kSkipToMessage, pos);
  road.push_text(pos, m.end);
  return m;
}
template class Combinator<SkipToElement, ParserElement>;

}  // namespace vantorel
