// Combinators: And, MatchFirst, Optional, ZeroOrMore, OneOrMore, Exactly (sequence,
// alternation, repetition) and Group, Suppress, Combine, SkipTo (reshaping a child's match).
// Every match is greedy and final; a child's failure is passed on unchanged (the very
// ParseError, message and position). Every combinator checks the stack guard before it runs
// a child: when the stack is nearly used up it fails at its position with
// kNestingTooDeepMessage (a new string) or reports Match::too_deep(), and enclosing
// combinators pass that failure on instead of trying on (stack_guard.hpp). Only Combine's
// try_match_at allocates.
//
// Each combinator is written once: one body, `run`, over the road it runs on (roads.hpp),
// gives parse_impl, parse_into and try_match_at (Combinator below). Where the roads must
// differ, the body says so in an `if constexpr (R::kVerdict)` line.
#pragma once

#include <cstdint>
#include <vector>

#include "elements/element.hpp"
#include "elements/literals.hpp"
#include "elements/roads.hpp"

namespace vantorel {

// Where a combinator's match can begin (its first_bytes, skips_whitespace_first and
// starts_at_line_start), worked out once at construction from its children, which never
// change (a Forward, whose target may, answers every byte, false and false).
struct StartRule {
  ByteSet bytes = ByteSet::all();
  bool after_whitespace = false;
  bool at_line_start = false;

  // Of an element whose match begins with `child` at the position that child_start gives:
  // after the whitespace run when the child skips whitespace, else at the element's own.
  // A child that starts only at a line start keeps its element there either way: the
  // position after a whitespace run is a line start exactly when the run's last byte is a
  // line feed (and with no skip, at the element's own position).
  [[nodiscard]] static StartRule child_first(const ParserElement& child) noexcept {
    if (child.skips_whitespace()) {
      return {child.first_bytes() | kSkippedWhitespaceBytes, true, child.starts_at_line_start()};
    }
    return same_as(child);
  }
  // Of an element that runs `child` at its own position and fails where the child fails.
  [[nodiscard]] static StartRule same_as(const ParserElement& child) noexcept {
    return {child.first_bytes(), child.skips_whitespace_first(), child.starts_at_line_start()};
  }
};

// The base of the combinators that answer first_bytes, skips_whitespace_first and
// starts_at_line_start from a StartRule made at construction.
class ElementWithStartRule : public ParserElement {
 public:
  [[nodiscard]] ByteSet first_bytes() const noexcept final { return start_.bytes; }
  [[nodiscard]] bool skips_whitespace_first() const noexcept final { return start_.after_whitespace; }
  [[nodiscard]] bool starts_at_line_start() const noexcept final { return start_.at_line_start; }

 protected:
  explicit ElementWithStartRule(StartRule start) noexcept : start_(start) {}

 private:
  StartRule start_;
};

// The three operations of combinator E, each E's one body `run` on its road. Base is
// ParserElement or ElementWithStartRule. They are defined in structure.cpp, where each body
// is compiled into them (And's try_match_at below, inline).
template <class E, class Base>
class Combinator : public Base {
 public:
  using Base::Base;

  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept final;
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept final;
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept final;
};

// A sequence: each child where the previous one ended, after the whitespace child_start
// skips before it.
class AndElement final : public Combinator<AndElement, ElementWithStartRule> {
 public:
  // Its match begins with the first child (every byte for no children).
  explicit AndElement(std::vector<ElementRef> children) noexcept
      : Combinator(children.empty() ? StartRule{} : StartRule::child_first(*children[0])), exprs(std::move(children)) {}
  std::vector<ElementRef> exprs;

  // The first failing child's failure is the sequence's; what the children before it kept
  // is cut.
  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept {
    if (stack_nearly_exhausted()) return road.too_deep(pos);
    const auto mark = road.mark();
    uint64_t p = pos;
    for (const ElementRef& child : exprs) {
      const uint64_t q = road.child_start(*child, p);
      const Match m = road.run(*child, q);
      if (!m.matched) {
        road.cut(mark);
        return m;
      }
      p = m.end;
    }
    return Match::at(p);
  }
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Complex; }
};

// Defined here so that the drivers that scan with a sequence compile it into their loop.
template <>
inline Match Combinator<AndElement, ElementWithStartRule>::try_match_at(const char* text, uint64_t length,
                                                                        uint64_t pos) const noexcept {
  return static_cast<const AndElement&>(*this).run(VerdictRoad(text, length), pos);
}

// The first alternative that succeeds, all at the element's own position, starting at the
// first alternative that can match at the byte there (the alternatives' first_bytes).
class MatchFirstElement final : public Combinator<MatchFirstElement, ElementWithStartRule> {
 public:
  explicit MatchFirstElement(std::vector<ElementRef> alternatives) noexcept;
  std::vector<ElementRef> exprs;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Complex; }

 private:
  // The union of the alternatives' first bytes; after whitespace when every alternative is.
  [[nodiscard]] static StartRule start_rule(const std::vector<ElementRef>& alternatives) noexcept;
  // The index of the first alternative to try at a position before the end: every
  // alternative before it fails at a byte of that value.
  [[nodiscard]] size_t first_candidate(const char* text, uint64_t length, uint64_t pos) const noexcept {
    return pos < length ? first_candidate_[static_cast<unsigned char>(text[pos])] : 0;
  }

  // Per byte value, the first alternative whose first_bytes holds it (at most 255; the
  // number of alternatives when none does).
  uint8_t first_candidate_[256];
  // Per alternative, the alternative itself when it is a Literal (matched in place, without
  // a call through its table), else null.
  std::vector<const LiteralElement*> literals_;
};

class OptionalElement final : public Combinator<OptionalElement, ParserElement> {
 public:
  explicit OptionalElement(ElementRef child) noexcept : expr(std::move(child)) {}
  ElementRef expr;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
};

class ZeroOrMoreElement final : public Combinator<ZeroOrMoreElement, ParserElement> {
 public:
  explicit ZeroOrMoreElement(ElementRef child) noexcept : expr(std::move(child)), expr_first(expr->first_bytes()) {}
  ElementRef expr;
  ByteSet expr_first;  // the child's first_bytes, which never change

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Complex; }
};

class OneOrMoreElement final : public Combinator<OneOrMoreElement, ElementWithStartRule> {
 public:
  explicit OneOrMoreElement(ElementRef child) noexcept
      : Combinator(StartRule::child_first(*child)), expr(std::move(child)), expr_first(expr->first_bytes()) {}
  ElementRef expr;
  ByteSet expr_first;  // the child's first_bytes, which never change

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Complex; }
};

class ExactlyElement final : public Combinator<ExactlyElement, ElementWithStartRule> {
 public:
  // With count 0 it matches everywhere, with zero width.
  ExactlyElement(ElementRef child, uint64_t n) noexcept
      : Combinator(n == 0 ? StartRule{} : StartRule::child_first(*child)), expr(std::move(child)), count(n) {}
  ElementRef expr;
  uint64_t count;  // repetitions, 0 allowed

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
};

class GroupElement final : public Combinator<GroupElement, ElementWithStartRule> {
 public:
  explicit GroupElement(ElementRef child) noexcept : Combinator(StartRule::same_as(*child)), expr(std::move(child)) {}
  ElementRef expr;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Group; }
};

// Matches through the child's try_match_at on every road; fails with "Suppress: no match",
// never with the child's message.
class SuppressElement final : public Combinator<SuppressElement, ElementWithStartRule> {
 public:
  explicit SuppressElement(ElementRef child) noexcept
      : Combinator(StartRule::same_as(*child)), expr(std::move(child)) {}
  ElementRef expr;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Suppress; }
};

// The matched text as one token, the child parsed without whitespace skipping. The token
// holds whole characters: an end inside a character is carried to that character's end, and
// a non-empty match that starts inside one fails at pos with "Combine: match starts inside a
// character". try_match_at runs the flat road and agrees with parse_impl.
class CombineElement final : public Combinator<CombineElement, ElementWithStartRule> {
 public:
  // Its child runs without whitespace skipping, so only the child's first bytes carry over.
  explicit CombineElement(ElementRef child) noexcept
      : Combinator(StartRule{child->first_bytes(), false, child->starts_at_line_start()}), expr(std::move(child)) {}
  ElementRef expr;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
};

// The text up to the first position where the target matches (the target not consumed),
// trying every position up to and including the end, but none inside a multi-byte character
// (from a pos inside one, only pos itself), so the skipped text holds whole characters.
// Within one call every road remembers where the target was found (ScanMemo), so a scan
// that runs the SkipTo at every position tries the target at each position about twice.
class SkipToElement final : public Combinator<SkipToElement, ParserElement> {
 public:
  explicit SkipToElement(ElementRef target) noexcept : expr(std::move(target)) {}
  ElementRef expr;

  template <class R>
  [[gnu::always_inline]] inline Match run(R road, uint64_t pos) const noexcept;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
};

}  // namespace vantorel
