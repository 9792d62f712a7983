// Tokens, the values of a parse on the plain road: Token (a shared string or an owned group)
// and ParseResults (an ordered sequence of tokens, two of them in place).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base/shared_string.hpp"

namespace vantorel {

// One result item: a shared string (Str) or a group, an owned array of tokens of exact length.
// Copying shares a Str token's string and copies a Group token's array item by item.
class Token {
 public:
  enum class Tag : uint64_t { Str = 0, Group = 1 };

  // An empty Str token (no string block).
  Token() noexcept = default;

  // A Str token sharing `text`.
  [[nodiscard]] static Token str(SharedString text) noexcept { return Token(std::move(text)); }
  // A Str token holding a new copy of `bytes`.
  [[nodiscard]] static Token copy_of(std::string_view bytes) noexcept { return Token(SharedString::make(bytes)); }
  // A Group token that owns `items` (an array from new Token[count], or nullptr for count 0).
  [[nodiscard]] static Token group(Token* items, uint64_t count) noexcept { return Token(items, count); }

  Token(const Token& other) noexcept;
  Token(Token&& other) noexcept
      : tag_(other.tag_),
        str_(std::move(other.str_)),
        items_(std::exchange(other.items_, nullptr)),
        count_(std::exchange(other.count_, 0)) {}
  Token& operator=(const Token& other) noexcept;
  Token& operator=(Token&& other) noexcept;
  ~Token() { delete[] items_; }

  [[nodiscard]] Tag tag() const noexcept { return tag_; }
  [[nodiscard]] bool is_str() const noexcept { return tag_ == Tag::Str; }
  [[nodiscard]] bool is_group() const noexcept { return tag_ == Tag::Group; }
  // The text of a Str token (empty for a group).
  [[nodiscard]] std::string_view text() const noexcept { return str_.view(); }
  // The shared string of a Str token.
  [[nodiscard]] const SharedString& shared() const noexcept { return str_; }
  // The items of a Group token (empty for a Str token).
  [[nodiscard]] std::span<const Token> items() const noexcept { return {items_, static_cast<size_t>(count_)}; }

 private:
  explicit Token(SharedString text) noexcept : tag_(Tag::Str), str_(std::move(text)) {}
  Token(Token* items, uint64_t count) noexcept : tag_(Tag::Group), items_(items), count_(count) {}

  friend class FlatResults;  // takes the strings of a plain-road result over

  Tag tag_ = Tag::Str;
  SharedString str_;        // Str only
  Token* items_ = nullptr;  // Group only, owned, exactly count_ items
  uint64_t count_ = 0;      // Group only
};

// An ordered sequence of tokens that keeps up to two in place and moves all of them to one
// heap buffer when a third is added. An empty ParseResults allocates nothing.
class ParseResults {
 public:
  ParseResults() noexcept = default;
  ParseResults(const ParseResults& other) noexcept;
  ParseResults(ParseResults&& other) noexcept { take(other); }
  ParseResults& operator=(const ParseResults& other) noexcept;
  ParseResults& operator=(ParseResults&& other) noexcept;
  ~ParseResults() { clear(); }

  // Appends one token. Ends the process when memory is exhausted.
  void push_back(Token token) noexcept;
  // Moves every token of `other` to the end of this sequence; `other` is left empty.
  void append(ParseResults&& other) noexcept;
  // Drops every token (and the heap buffer).
  void clear() noexcept;
  // Drops the tokens after the first n (n <= size()); the buffer stays.
  void truncate(uint64_t n) noexcept;

  // Moves the tokens into a new array of exactly size() items (nullptr when empty) and
  // leaves this sequence empty: the storage of a Group token.
  [[nodiscard]] Token* release_array() noexcept;
  // The same for the tokens after the first `from` (from <= size()), which stay: an array
  // of exactly size() - from items (nullptr when there are none).
  [[nodiscard]] Token* release_tail(uint64_t from) noexcept;

  [[nodiscard]] uint64_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] const Token& operator[](uint64_t i) const noexcept { return data()[i]; }
  [[nodiscard]] const Token* begin() const noexcept { return data(); }
  [[nodiscard]] const Token* end() const noexcept { return data() + size_; }
  // True while the tokens are held in place (no heap buffer); for tests.
  [[nodiscard]] bool is_inline() const noexcept { return heap_ == nullptr; }

 private:
  friend class FlatResults;  // takes the tokens of a plain-road result over

  static constexpr uint32_t kInline = 2;
  [[nodiscard]] Token* data() noexcept { return heap_ != nullptr ? heap_ : inline_tokens(); }
  [[nodiscard]] const Token* data() const noexcept {
    return heap_ != nullptr ? heap_ : reinterpret_cast<const Token*>(inline_);
  }
  [[nodiscard]] Token* inline_tokens() noexcept { return std::launder(reinterpret_cast<Token*>(inline_)); }
  void take(ParseResults& other) noexcept;
  void grow() noexcept;

  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;  // tokens
  Token* heap_ = nullptr;        // raw storage of capacity_ tokens, or nullptr while inline
  alignas(Token) unsigned char inline_[kInline * sizeof(Token)];
};

}  // namespace vantorel
