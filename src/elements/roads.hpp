// The three roads a combinator's one body runs on: PlainRoad (parse_impl: ParseResults and
// ParseError values), FlatRoad (parse_into: one FlatResults per call) and VerdictRoad
// (try_match_at: whether and where a match ends, nothing else). A body asks its road to run
// a child, keep or cut tokens, make a token of matched text and record a failure. A road is
// a small handle (the input and where the results go), passed by value, whose members a body
// compiles in, so each road's code is what a body written for that road alone would be.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "elements/element.hpp"
#include "elements/flat_results.hpp"
#include "elements/literals.hpp"
#include "elements/outcome.hpp"
#include "elements/stack_guard.hpp"
#include "elements/tokens.hpp"

namespace vantorel {

// Every road offers the same members:
// - text(), length(): the input;
// - child_start(child, p): the position before a child at p (child_start's rule for the road:
//   the context's flag on the plain and flat roads, as if it were 1 on the verdict road);
// - run(child, q): the child's own operation on this road at q (its tokens kept, its failure
//   recorded); run_alternative(child, literal, q): the same, where `literal` is the child
//   when it is a Literal (else null), which the roads that build tokens match in place,
//   without a call through its table;
// - stopped(m): true when the miss m was the stack guard's, which is passed on, never
//   tried past;
// - mark(), cut(mark): where the tokens stand, and dropping every token kept since;
// - open_group(), close_group(g), cancel_group(g): the tokens kept between open and close
//   become one Group token, or are dropped with it;
// - push_text(from, to): one Str token of text[from, to);
// - fail(message, pos): the element's own failure with a fixed text, made at each failure on
//   the plain road; too_deep(pos): the stack guard's failure at pos.
// Each failure returns a Match that is not matched; the plain and flat roads keep the failure
// itself (the last one recorded is the body's failure), the verdict road only its kind.

// try_match_at: no tokens, no message, no context. A failure is Match::none(), or
// Match::too_deep() for the stack guard's.
class VerdictRoad {
 public:
  static constexpr bool kVerdict = true;
  struct Mark {};

  VerdictRoad(const char* text, uint64_t length) noexcept : text_(text), length_(length) {}

  [[nodiscard]] const char* text() const noexcept { return text_; }
  [[nodiscard]] uint64_t length() const noexcept { return length_; }
  [[nodiscard]] uint64_t child_start(const ParserElement& child, uint64_t p) const noexcept {
    return vantorel::child_start(text_, length_, child, p);
  }
  [[nodiscard]] Match run(const ParserElement& child, uint64_t q) const noexcept {
    return child.try_match_at(text_, length_, q);
  }
  // Through the table as every other child: matched in place, the comparison would give
  // every alternation a larger frame, and a recursive grammar less depth.
  [[nodiscard]] Match run_alternative(const ParserElement& child, const LiteralElement*, uint64_t q) const noexcept {
    return run(child, q);
  }
  [[nodiscard]] static bool stopped(Match m) noexcept { return m.is_too_deep(); }

  [[nodiscard]] static Mark mark() noexcept { return {}; }
  static void cut(Mark) noexcept {}
  [[nodiscard]] static Mark open_group() noexcept { return {}; }
  static void close_group(Mark) noexcept {}
  static void cancel_group(Mark) noexcept {}
  static void push_text(uint64_t, uint64_t) noexcept {}

  [[nodiscard]] static Match fail(std::string_view, uint64_t) noexcept { return Match::none(); }
  [[nodiscard]] static Match too_deep(uint64_t) noexcept { return Match::too_deep(); }

 private:
  const char* text_;
  uint64_t length_;
};

// The input of the two roads that parse with a context (flat and plain), and the whitespace
// rule before a child there: the context's flag.
class ContextRoad {
 public:
  explicit ContextRoad(ParseContext& ctx) noexcept : ctx_(ctx) {}

  [[nodiscard]] ParseContext& ctx() const noexcept { return ctx_; }
  [[nodiscard]] const char* text() const noexcept { return ctx_.text; }
  [[nodiscard]] uint64_t length() const noexcept { return ctx_.length; }
  [[nodiscard]] uint64_t child_start(const ParserElement& child, uint64_t p) const noexcept {
    return vantorel::child_start(ctx_, child, p);
  }

 protected:
  ParseContext& ctx_;
};

// parse_into: the tokens go to one FlatResults per call, borrowed; a branch that fails is cut
// back to its mark, and the failure is the one recorded last in the results' error slot.
class FlatRoad : public ContextRoad {
 public:
  static constexpr bool kVerdict = false;
  using Mark = FlatResults::Mark;

  FlatRoad(ParseContext& ctx, FlatResults& out) noexcept : ContextRoad(ctx), out_(out) {}

  [[nodiscard]] Match run(const ParserElement& child, uint64_t q) const noexcept {
    return child.parse_into(ctx_, q, out_);
  }
  [[nodiscard]] Match run_alternative(const ParserElement& child, const LiteralElement* literal,
                                      uint64_t q) const noexcept {
    return literal != nullptr ? literal->match_into(ctx_, q, out_) : run(child, q);
  }
  [[nodiscard]] bool stopped(Match) const noexcept { return out_.failed_too_deep(); }

  [[nodiscard]] Mark mark() const noexcept { return out_.mark(); }
  void cut(Mark mark) const noexcept { out_.cut(mark); }
  [[nodiscard]] uint64_t open_group() const noexcept { return out_.open_group(); }
  void close_group(uint64_t head) const noexcept { out_.close_group(head); }
  void cancel_group(uint64_t head) const noexcept { out_.cancel_group(head); }
  // The bytes are borrowed from the input.
  void push_text(uint64_t from, uint64_t to) const noexcept {
    out_.push(std::string_view(ctx_.text + from, to - from));
  }

  Match fail(std::string_view message, uint64_t pos) const noexcept { return out_.fail(message, pos); }
  Match too_deep(uint64_t pos) const noexcept { return out_.fail_too_deep(pos); }

 private:
  FlatResults& out_;
};

// parse_impl: the tokens go to the caller's ParseResults (a child's are moved in, never
// copied), the failure to the caller's ParseError (a child's is moved in, message and
// position unchanged, so a stored message stays shared); both are the fields of the
// ParseOutcome the caller returns (plain_outcome). What builds a token, a group or the stack
// guard's failure runs out of line: the frame of a body, which stays on the stack while its
// children run, holds none of their temporaries, so a recursive grammar gets as deep as it
// would with a body written for this road alone.
class PlainRoad : public ContextRoad {
 public:
  static constexpr bool kVerdict = false;
  using Mark = uint64_t;  // a number of tokens

  PlainRoad(ParseContext& ctx, ParseResults& results, ParseError& error) noexcept
      : ContextRoad(ctx), results_(results), error_(error) {}

  [[nodiscard]] Match run(const ParserElement& child, uint64_t q) const noexcept {
    return take(child.parse_impl(ctx_, q));
  }
  [[nodiscard]] Match run_alternative(const ParserElement& child, const LiteralElement* literal,
                                      uint64_t q) const noexcept {
    if (literal != nullptr) return take(literal->LiteralElement::parse_impl(ctx_, q));
    return run(child, q);
  }
  [[nodiscard]] bool stopped(Match) const noexcept { return error_.is_too_deep(); }

  [[nodiscard]] Mark mark() const noexcept { return results_.size(); }
  void cut(Mark mark) const noexcept { results_.truncate(mark); }
  [[nodiscard]] Mark open_group() const noexcept { return results_.size(); }
  void close_group(Mark head) const noexcept { make_group(results_, head); }
  void cancel_group(Mark head) const noexcept { results_.truncate(head); }
  // A new string holding a copy of the bytes.
  void push_text(uint64_t from, uint64_t to) const noexcept { push_copy(results_, ctx_.text + from, to - from); }

  Match fail(std::string_view message, uint64_t pos) const noexcept { return fail_with(error_, message, pos); }
  Match too_deep(uint64_t pos) const noexcept { return stop(error_, pos); }

 private:
  // A child's outcome: its tokens kept, or its failure recorded.
  [[nodiscard]] Match take(ParseOutcome&& o) const noexcept {
    if (!o.ok) return record(error_, std::move(o.error));
    results_.append(std::move(o.results));
    return Match::at(o.end);
  }
  static Match record(ParseError& error, ParseError&& failure) noexcept {
    error = std::move(failure);
    return Match::none();
  }
  // The tokens after the first `head` as one Group token in their place.
  [[gnu::noinline]] static void make_group(ParseResults& results, uint64_t head) noexcept {
    const uint64_t count = results.size() - head;
    results.push_back(Token::group(results.release_tail(head), count));
  }
  [[gnu::noinline]] static void push_copy(ParseResults& results, const char* bytes, uint64_t size) noexcept {
    results.push_back(Token::copy_of(std::string_view(bytes, size)));
  }
  static Match fail_with(ParseError& error, std::string_view message, uint64_t pos) noexcept {
    error = ParseError{SharedString::make(message), pos, ParseError::Kind::Mismatch};
    return Match::none();
  }
  [[gnu::noinline]] static Match stop(ParseError& error, uint64_t pos) noexcept {
    error = nesting_too_deep(pos).error;
    return Match::none();
  }

  ParseResults& results_;
  ParseError& error_;
};

// Completes the ParseOutcome whose fields a body filled on the PlainRoad, for the body's
// answer m: a success keeps the tokens (and drops a failure of a child that the body got
// past), a failure keeps the failure recorded last (and drops any token).
inline void plain_outcome(ParseOutcome& outcome, Match m) noexcept {
  outcome.ok = m.matched;
  if (m.matched) {
    outcome.end = m.end;
    outcome.error.message.reset();
  } else if (!outcome.results.empty()) {
    outcome.results.clear();
  }
}

}  // namespace vantorel
