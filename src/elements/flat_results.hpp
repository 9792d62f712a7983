// The flat road's token array: FlatResults holds the tokens of one parse in one array, their
// bytes borrowed, with the helpers that leaves share on both roads (matched_text_outcome,
// matched_text_into) and parse_from_start on the flat road.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "base/shared_string.hpp"
#include "elements/element.hpp"
#include "elements/outcome.hpp"
#include "elements/stack_guard.hpp"
#include "elements/tokens.hpp"

namespace vantorel {

// One entry of a FlatResults: a Str token's bytes, or the head of a Group token, whose
// items are the entries right after it (each one entry, or a group head with its items).
struct FlatToken {
  static constexpr uint64_t kGroupBit = uint64_t{1} << 63;
  const char* bytes;  // Str: the token's bytes, borrowed (see FlatResults)
  uint64_t size;      // Str: byte length; group head: kGroupBit | number of items

  [[nodiscard]] bool is_group() const noexcept { return (size & kGroupBit) != 0; }
  [[nodiscard]] uint64_t item_count() const noexcept { return size & ~kGroupBit; }
  [[nodiscard]] std::string_view text() const noexcept { return {bytes, static_cast<size_t>(size)}; }
};

// A failure on the flat road; the message is borrowed like a FlatToken's bytes.
struct FlatError {
  std::string_view message;
  uint64_t position = 0;
  ParseError::Kind kind = ParseError::Kind::Mismatch;

  [[nodiscard]] bool is_too_deep() const noexcept { return kind == ParseError::Kind::TooDeep; }
};

// The tokens of one parse on the flat road, in one array in token order: a parse appends
// its entries, and a branch that fails is cut back to the mark taken before it, so no
// token is moved, copied or freed on its way up. Str bytes are borrowed, never copied:
// from the input (the caller keeps it alive while it reads the entries), from an element
// (kept alive by the caller's handle, and below a Forward by keep_alive, since another
// thread may re-target the Forward once its match is over), from static text, or from
// strings this object keeps. Up to kInline entries live inside the object, so a typical
// parse allocates nothing here. One call, one thread.
class FlatResults {
 public:
  FlatResults() noexcept = default;
  FlatResults(const FlatResults&) = delete;
  FlatResults& operator=(const FlatResults&) = delete;
  ~FlatResults();

  // Where the entries stand: the number of entries and the number of tokens in the
  // innermost open group (or at the top level). A parse takes one before it tries
  // something and cuts back to it when that fails.
  struct Mark {
    uint64_t size;
    uint64_t items;
  };

  // Appends a Str token of `bytes`, which must stay valid while the entries are read.
  void push(std::string_view bytes) noexcept {
    if (size_ == capacity_) grow();
    data_[size_++] = FlatToken{bytes.data(), bytes.size()};
    ++items_;
  }
  // Appends every token of a plain-road result, taking its strings over.
  void push_all(ParseResults&& results) noexcept;

  // Opens a group: appends its head and returns the head's index, for close_group or
  // cancel_group. Until then, the tokens appended are the group's items.
  [[nodiscard]] uint64_t open_group() noexcept {
    if (size_ == capacity_) grow();
    data_[size_] = FlatToken{nullptr, items_};  // the enclosing level's count, kept until closed
    items_ = 0;
    return size_++;
  }
  // Closes the group whose head is at `head`; it counts as one token of the enclosing level.
  void close_group(uint64_t head) noexcept {
    const uint64_t count = items_;
    items_ = data_[head].size + 1;
    data_[head].size = FlatToken::kGroupBit | count;
  }
  // Drops the group whose head is at `head`, with its items.
  void cancel_group(uint64_t head) noexcept {
    items_ = data_[head].size;
    size_ = head;
  }

  [[nodiscard]] Mark mark() const noexcept { return {size_, items_}; }
  // Drops every entry, to take the tokens of another parse (strings and handles kept so
  // far stay kept).
  void clear() noexcept { cut(Mark{0, 0}); }
  // Drops every entry appended since `mark` (strings and handles kept so far stay kept).
  void cut(Mark mark) noexcept {
    size_ = mark.size;
    items_ = mark.items;
  }

  // Records a failure and returns Match::none(). The message must stay valid while the
  // error is read: static text or an element's stored message.
  Match fail(std::string_view message, uint64_t position) noexcept {
    error_ = FlatError{message, position, ParseError::Kind::Mismatch};
    return Match::none();
  }
  // Records a plain-road failure, keeping a share of its message; its kind is kept.
  Match fail(const ParseError& error) noexcept;
  // The stack guard's failure at `position` (see nesting_too_deep): kind TooDeep.
  Match fail_too_deep(uint64_t position) noexcept {
    error_ = FlatError{kNestingTooDeepMessage, position, ParseError::Kind::TooDeep};
    return Match::none();
  }
  // The failure recorded last: after a failed parse, the parse's failure.
  [[nodiscard]] const FlatError& error() const noexcept { return error_; }
  // True when the failure recorded last is the stack guard's.
  [[nodiscard]] bool failed_too_deep() const noexcept { return error_.is_too_deep(); }

  // Keeps `element` alive until this object goes, so that bytes and messages borrowed from
  // it (and from the elements it holds) stay valid. The caller holds a read hold of a
  // Forward whose target `element` is. The element is marked as borrowed in this thread's
  // own record (see borrowed_elements in forward.hpp), which writes no count that other
  // threads share; once this thread's slots are taken, by a handle kept here. Each element
  // is kept once; allocates only when it takes a handle.
  void keep_alive(const ElementRef& element) noexcept;

  [[nodiscard]] const FlatToken* data() const noexcept { return data_; }
  // The number of entries (tokens and group heads).
  [[nodiscard]] uint64_t size() const noexcept { return size_; }
  // The number of top-level tokens, while no group is open.
  [[nodiscard]] uint64_t token_count() const noexcept { return items_; }

 private:
  static constexpr uint64_t kInline = 128;  // entries held in place
  void grow() noexcept;
  void push_token(Token& token) noexcept;

  FlatToken* data_ = inline_;
  uint64_t size_ = 0;
  uint64_t items_ = 0;  // tokens of the innermost open group, or of the top level
  uint64_t capacity_ = kInline;
  FlatError error_;
  std::vector<SharedString> strings_;                    // strings of plain-road results and errors
  uint32_t marks_ = 0;                                   // bit i: slot i of this thread's borrow slots is ours
  ElementRef kept_first_;                                // the first element kept by a handle: no allocation for it
  std::vector<ElementRef> kept_;                         // the elements kept alive after it, each once
  std::unordered_set<const ParserElement*> kept_index_;  // kept_'s elements, once there are many
  FlatToken inline_[kInline];
};

// The two roads of a leaf whose one token is the matched text text[pos, m.end): a failure
// (m not matched) is at pos with the leaf's stored message, shared (plain road) or
// borrowed (flat road); a success holds a new copy of the text (plain road) or borrows it
// from the input (flat road).
[[nodiscard]] inline ParseOutcome matched_text_outcome(const ParseContext& ctx, uint64_t pos, Match m,
                                                       const SharedString& message) noexcept {
  if (!m.matched) return ParseOutcome::failure(message, pos);
  ParseResults r;
  r.push_back(Token::copy_of(std::string_view(ctx.text + pos, m.end - pos)));
  return ParseOutcome::success(m.end, std::move(r));
}
[[nodiscard]] inline Match matched_text_into(const ParseContext& ctx, uint64_t pos, Match m,
                                             const SharedString& message, FlatResults& out) noexcept {
  if (!m.matched) return out.fail(message.view(), pos);
  out.push(std::string_view(ctx.text + pos, m.end - pos));
  return m;
}

// parse_from_start on the flat road: the leading whitespace skip of parse_from_start, then
// parse_into with a fresh context. For a kind E its operations are called directly; for a
// ParserElement, through its table.
template <class E>
[[nodiscard]] Match parse_from_start_into(const E& element, const char* text, uint64_t length,
                                          FlatResults& out) noexcept {
  ParseContext ctx{text, length, 1};
  if constexpr (std::is_same_v<E, ParserElement>) {
    const uint64_t p = element.skips_whitespace() ? advance_past_whitespace(text, length, 0) : 0;
    return element.parse_into(ctx, p, out);
  } else {
    const uint64_t p = element.E::skips_whitespace() ? advance_past_whitespace(text, length, 0) : 0;
    return element.E::parse_into(ctx, p, out);
  }
}

}  // namespace vantorel
