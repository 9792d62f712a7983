// The element interface: ParserElement and its shared handle ElementRef, the parse context,
// the element kinds, and the engine's one whitespace rule with child_start. The values that
// cross the interface have headers of their own: tokens.hpp (Token, ParseResults),
// outcome.hpp (ParseError, ParseOutcome, StartOutcome, Match), flat_results.hpp (the flat
// road's FlatResults) and stack_guard.hpp. Nothing here (or anywhere below src/py) knows
// Python.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/byte_set.hpp"
#include "base/fatal.hpp"
#include "base/shared_string.hpp"
#include "base/utf8.hpp"
#include "elements/outcome.hpp"
#include "elements/stack_guard.hpp"
#include "elements/tokens.hpp"

namespace vantorel {

// ---------------------------------------------------------------------------------------
// The roads
//
// One request can travel several roads through the elements; each says what it builds:
// - plain road: parse_impl, which builds a ParseOutcome with its ParseResults (Tokens that
//   own or share their strings); the reference the other roads are held to, reached in
//   production only through kinds that have no flat road of their own;
// - flat road: parse_into, which appends the same tokens to one per-call FlatResults,
//   their bytes borrowed from the input or from the elements: the road of every method that
//   returns tokens;
// - verdict road: try_match_at, which answers only whether and where a match ends, with no
//   tokens, no message and no context;
// - generic road: a method's body that works for every kind through this interface (the
//   flat road for tokens, the verdict road for spans), beside which the fast paths stand;
// - fast path: a class-specific body of a Python method (src/text_ops, src/batch) that runs
//   one kind's rules directly instead of through this interface;
// - shortcut: a batch or scan road for uniform, periodic or repeated inputs
//   (src/scan, src/batch), which returns exactly what one evaluation per input would.
// A leaf derives its roads from one match rule; a combinator writes one body over the road
// it runs on (roads.hpp, structure.hpp), so its three operations are one text. The roads
// agree except for the departures listed at try_match_at below.

// ---------------------------------------------------------------------------------------
// Whitespace

// True for the four bytes the engine skips: tab, line feed, carriage return and space.
// Vertical tab, form feed and every byte >= 128 are not whitespace here.
[[nodiscard]] constexpr bool is_skipped_whitespace(unsigned char b) noexcept {
  return b == 9 || b == 10 || b == 13 || b == 32;
}

// The same four bytes as a set.
inline constexpr ByteSet kSkippedWhitespaceBytes{
    {(uint64_t{1} << 9) | (uint64_t{1} << 10) | (uint64_t{1} << 13) | (uint64_t{1} << 32), 0, 0, 0}};

// The first position at or after p (p <= length) whose byte is not skipped whitespace,
// or length: the plain road, one byte at a time.
[[nodiscard]] inline uint64_t advance_past_whitespace_plain(const char* text, uint64_t length, uint64_t p) noexcept {
  while (p < length && is_skipped_whitespace(static_cast<unsigned char>(text[p]))) ++p;
  return p;
}

// 0x80 in each byte of x that is zero and in no other byte (no carry crosses a byte).
[[nodiscard]] constexpr uint64_t zero_bytes(uint64_t x) noexcept {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// What advance_past_whitespace_plain gives. Most children start at a byte that is not
// whitespace, which one test answers; after a whitespace byte (a line feed before an
// indentation, in text laid out for reading) the run is taken eight bytes at a time.
[[nodiscard]] inline uint64_t advance_past_whitespace(const char* text, uint64_t length, uint64_t p) noexcept {
  if (p >= length || !is_skipped_whitespace(static_cast<unsigned char>(text[p]))) return p;
  ++p;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  while (length - p >= 8) {
    uint64_t w;
    std::memcpy(&w, text + p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const uint64_t skipped = zero_bytes(w ^ (kOnes * 32)) | zero_bytes(w ^ (kOnes * 10)) | zero_bytes(w ^ (kOnes * 9)) |
                             zero_bytes(w ^ (kOnes * 13));
    const uint64_t other = ~skipped & (kOnes * 0x80);
    if (other != 0) return p + static_cast<uint64_t>(__builtin_ctzll(other) >> 3);
    p += 8;
  }
  return advance_past_whitespace_plain(text, length, p);
}

// The input of a parse: the UTF-8 bytes (borrowed for the call) and the whitespace flag
// that governs skipping before children (1 by default; Combine clears it for its child).
struct ParseContext {
  const char* text = nullptr;
  uint64_t length = 0;  // bytes
  uint8_t skip_whitespace = 1;
};

// How a driver may build an element's tokens without parse_impl.
enum class ElementKind : uint8_t {
  Normal = 0,    // the matched bytes may stand as the one token
  Suppress = 1,  // no tokens
  Group = 2,     // one nested list token: parse_impl needed
  Complex = 3,   // tokens only through parse_impl
};

// ---------------------------------------------------------------------------------------
// The element interface

class FlatResults;

// Every element kind implements these five operations (after the release, the destructor).
// Elements are immutable after construction (a Forward's target aside, under its lock), so
// every operation may run on one element from several threads at once.
class ParserElement {
 public:
  ParserElement() noexcept = default;
  ParserElement(const ParserElement&) = delete;
  ParserElement& operator=(const ParserElement&) = delete;
  virtual ~ParserElement() = default;

  // Parses at exactly pos (pos <= ctx.length). Leaves never skip whitespace before their match.
  virtual ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept = 0;
  // Verdict and end only: no tokens, no message, no context; allocates nothing (but in
  // Combine and Regex's general mode). Agrees with parse_impl except in four places:
  // OneOrMore accepts a zero-width first repetition, Word and Char test bytes >= 128 one by
  // one where parse_impl takes whole characters, and Regex's whitespace-run mode scans bytes
  // without the vertical tab and finds no empty run (where \s* matches the empty text).
  virtual Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept = 0;
  // Parses a whole text from its start: skips leading whitespace when the element skips
  // whitespace, then parse_impl with a fresh context. Text after the match is ignored.
  virtual StartOutcome parse_from_start(const char* text, uint64_t length) const noexcept;
  [[nodiscard]] virtual ElementKind kind() const noexcept = 0;
  // True for every kind but rest_of_line.
  [[nodiscard]] virtual bool skips_whitespace() const noexcept { return true; }

  // The flat road of parse_impl, for drivers that turn the tokens straight into other
  // values: the same verdict, end, tokens and failure as parse_impl at pos, with the tokens
  // appended to `out` and a failure written to out's error slot (Match::none(); the failed
  // attempt leaves no entry behind). The default runs parse_impl and appends its results;
  // the kinds that override it build no ParseResults, no Token and no shared string.
  virtual Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept;

  // The byte values (raw bytes here, not characters) at which a match can begin: at a
  // position pos < length whose byte is not a member, every operation fails (parse_impl and
  // parse_into with the element's own failure at pos, try_match_at with no match) and does
  // nothing else. Every byte by default; the leaves that test their first byte say which.
  [[nodiscard]] virtual ByteSet first_bytes() const noexcept { return ByteSet::all(); }
  // True when the element skips whitespace before anything else: try_match_at at a position
  // whose byte is skipped whitespace gives the verdict and end of try_match_at at the first
  // position after that run of whitespace (so a miss there is a miss all along the run and
  // at the position after it). first_bytes then holds the whitespace bytes. False by
  // default; the sequences and repetitions whose first child skips whitespace say true.
  [[nodiscard]] virtual bool skips_whitespace_first() const noexcept { return false; }
  // True when the element matches only at the start of a line: at a position pos <= length
  // that is not a line start (pos > 0 and text[pos - 1] is not a line feed) every operation
  // fails and does nothing else, unless text[pos] is skipped whitespace and the first
  // position after that run is a line start. False by default; LineStart and StringStart
  // say true, and the combinators whose match begins with such a child (a sequence's first
  // child, every alternative, a repetition of at least one) carry it over.
  [[nodiscard]] virtual bool starts_at_line_start() const noexcept { return false; }

 private:
  friend class ElementRef;
  mutable std::atomic<uint64_t> ref_count_{0};  // handles (ElementRef) to this element
};

// A shared, atomically counted handle to an immutable element. Copying shares the element;
// the last handle to go destroys it. Destruction of a long chain of elements runs from a
// per-thread worklist, not by recursion, so dropping a deep grammar cannot overflow the stack.
class ElementRef {
 public:
  ElementRef() noexcept = default;

  // A new element of kind T, held by the returned (first) handle.
  template <class T, class... Args>
  [[nodiscard]] static ElementRef make(Args&&... args) noexcept {
    T* element = new (std::nothrow) T(std::forward<Args>(args)...);
    VANTOREL_CHECK(element != nullptr, "out of memory allocating an element");
    return ElementRef(element);
  }
  // A new handle to an element that some other handle keeps alive.
  [[nodiscard]] static ElementRef share(const ParserElement* element) noexcept { return ElementRef(element); }
  // Takes over a handle that into_raw() gave up (no count changes).
  [[nodiscard]] static ElementRef from_raw(const ParserElement* element) noexcept {
    ElementRef r;
    r.element_ = element;
    return r;
  }

  ElementRef(const ElementRef& other) noexcept : ElementRef(other.element_) {}
  ElementRef(ElementRef&& other) noexcept : element_(std::exchange(other.element_, nullptr)) {}
  ElementRef& operator=(const ElementRef& other) noexcept {
    ElementRef copy(other);
    std::swap(element_, copy.element_);
    return *this;
  }
  ElementRef& operator=(ElementRef&& other) noexcept {
    ElementRef moved(std::move(other));
    std::swap(element_, moved.element_);
    return *this;
  }
  ~ElementRef() { reset(); }

  // Drops this handle (which may destroy the element).
  void reset() noexcept {
    const ParserElement* e = std::exchange(element_, nullptr);
    if (e != nullptr) release(e);
  }

  // Gives this handle up without dropping it: the element stays counted until the handle
  // that from_raw() makes of the pointer goes. The handle is left empty.
  [[nodiscard]] const ParserElement* into_raw() noexcept { return std::exchange(element_, nullptr); }

  [[nodiscard]] const ParserElement* get() const noexcept { return element_; }
  [[nodiscard]] const ParserElement* operator->() const noexcept { return element_; }
  [[nodiscard]] const ParserElement& operator*() const noexcept { return *element_; }
  [[nodiscard]] explicit operator bool() const noexcept { return element_ != nullptr; }
  // Number of handles to the element (0 for an empty handle); for tests.
  [[nodiscard]] uint64_t use_count() const noexcept {
    return element_ == nullptr ? 0 : element_->ref_count_.load(std::memory_order_relaxed);
  }

 private:
  explicit ElementRef(const ParserElement* element) noexcept : element_(element) {
    if (element_ != nullptr) element_->ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(const ParserElement* element) noexcept;

  const ParserElement* element_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Shared rules

// The whitespace rule before a child, in parse_impl: the position before a child at p,
// skipping whitespace when the context's flag is 1 and the child skips whitespace.
[[nodiscard]] inline uint64_t child_start(const ParseContext& ctx, const ParserElement& child, uint64_t p) noexcept {
  if (ctx.skip_whitespace != 0 && child.skips_whitespace()) return advance_past_whitespace(ctx.text, ctx.length, p);
  return p;
}
// The same rule in try_match_at: as if the flag were 1.
[[nodiscard]] inline uint64_t child_start(const char* text, uint64_t length, const ParserElement& child,
                                          uint64_t p) noexcept {
  return child.skips_whitespace() ? advance_past_whitespace(text, length, p) : p;
}

}  // namespace vantorel
