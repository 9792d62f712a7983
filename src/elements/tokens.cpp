// Tokens and token sequences: copies of group arrays, and the growth of a ParseResults past
// its two tokens in place.
#include "elements/tokens.hpp"

#include <cstring>

namespace vantorel {

// ---- Token ------------------------------------------------------------------------------

namespace {
Token* copy_items(const Token* items, uint64_t count) noexcept {
  // A count of 0 gives nullptr, the storage a Group token keeps for no items, so the destructor's
  // delete[] has nothing to free.
  if (count == 0) return nullptr;
  // Tokens have no default constructor; build the copies in raw storage of new Token[] form
  // by copy-assigning over empty Str tokens.
  Token* out = new (std::nothrow) Token[count]{};
  VANTOREL_CHECK(out != nullptr, "out of memory copying a group token");
  // Each item is copy-assigned, which copies a nested group's array in turn, so the copy goes as
  // deep as the groups nest.
  for (uint64_t i = 0; i < count; ++i) out[i] = items[i];
  return out;
}
}  // namespace

Token::Token(const Token& other) noexcept
    : tag_(other.tag_), str_(other.str_), items_(copy_items(other.items_, other.count_)), count_(other.count_) {}

Token& Token::operator=(const Token& other) noexcept {
  if (this != &other) {
    // The copy is finished before the move below deletes items_, so copying from a token held
    // inside this one's own group still reads live items.
    Token copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Token& Token::operator=(Token&& other) noexcept {
  if (this != &other) {
    delete[] items_;
    tag_ = other.tag_;
    str_ = std::move(other.str_);
    // The source ends with no array and count 0, so its destructor frees nothing and its items()
    // is empty.
    items_ = std::exchange(other.items_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

// ---- ParseResults -----------------------------------------------------------------------

ParseResults::ParseResults(const ParseResults& other) noexcept {
  // Tokens are pushed one by one, so a copy of up to two tokens stays in place and a larger one
  // gets its own heap buffer.
  for (const Token& t : other) push_back(t);
}

ParseResults& ParseResults::operator=(const ParseResults& other) noexcept {
  if (this != &other) {
    ParseResults copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ParseResults& ParseResults::operator=(ParseResults&& other) noexcept {
  if (this != &other) {
    // take() expects an empty, in-place sequence; clear() frees any heap buffer and resets
    // capacity_ to kInline.
    clear();
    take(other);
  }
  return *this;
}

// Moves other's tokens into this (empty, inline) sequence.
void ParseResults::take(ParseResults& other) noexcept {
  if (other.heap_ != nullptr) {
    // A heap buffer is handed over whole; other is left as a valid empty sequence with the
    // in-place capacity.
    heap_ = std::exchange(other.heap_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, kInline);
    return;
  }
  Token* src = other.inline_tokens();
  for (uint32_t i = 0; i < other.size_; ++i) {
    new (inline_tokens() + i) Token(std::move(src[i]));
    // The moved-from tokens are destroyed here because other's size_ becomes 0, so its own clear()
    // will not reach them.
    src[i].~Token();
  }
  size_ = std::exchange(other.size_, 0);
}

void ParseResults::grow() noexcept {
  // Capacity doubles (2, 4, 8, …); the check keeps it within the uint32_t that size_ and capacity_
  // use.
  const uint64_t wanted = static_cast<uint64_t>(capacity_) * 2;
  VANTOREL_CHECK(wanted <= UINT32_MAX, "too many tokens in one result");
  const auto new_capacity = static_cast<uint32_t>(wanted);
  // The buffer is raw storage: only the first size_ slots ever hold constructed tokens.
  void* raw = ::operator new(sizeof(Token) * new_capacity, std::nothrow);
  VANTOREL_CHECK(raw != nullptr, "out of memory growing a token list");
  Token* fresh = static_cast<Token*>(raw);
  Token* old = data();
  for (uint32_t i = 0; i < size_; ++i) {
    new (fresh + i) Token(std::move(old[i]));
    old[i].~Token();
  }
  if (heap_ != nullptr) ::operator delete(heap_);
  heap_ = fresh;
  capacity_ = new_capacity;
}

void ParseResults::push_back(Token token) noexcept {
  if (size_ == capacity_) grow();
  new (data() + size_) Token(std::move(token));
  ++size_;
}

void ParseResults::append(ParseResults&& other) noexcept {
  if (&other == this || other.size_ == 0) return;
  // An empty, in-place sequence takes other's buffer or tokens outright instead of pushing them
  // one at a time.
  if (size_ == 0 && heap_ == nullptr) {
    take(other);
    return;
  }
  Token* src = other.data();
  for (uint32_t i = 0; i < other.size_; ++i) push_back(std::move(src[i]));
  other.clear();
}

void ParseResults::clear() noexcept {
  Token* d = data();
  for (uint32_t i = 0; i < size_; ++i) d[i].~Token();
  size_ = 0;
  if (heap_ != nullptr) {
    ::operator delete(heap_);
    heap_ = nullptr;
    capacity_ = kInline;
  }
}

// When n is not below size_, nothing is destroyed and size_ is unchanged.
void ParseResults::truncate(uint64_t n) noexcept {
  Token* d = data();
  for (uint32_t i = static_cast<uint32_t>(n); i < size_; ++i) d[i].~Token();
  if (n < size_) size_ = static_cast<uint32_t>(n);
}

Token* ParseResults::release_tail(uint64_t from) noexcept {
  if (from == 0) return release_array();
  // For example, with size 5 and from 2, three tokens move to a new array and the first two stay.
  const uint64_t count = size_ - from;
  if (count == 0) return nullptr;
  Token* out = new (std::nothrow) Token[count]{};
  VANTOREL_CHECK(out != nullptr, "out of memory building a group token");
  Token* d = data();
  for (uint64_t i = 0; i < count; ++i) out[i] = std::move(d[from + i]);
  truncate(from);
  return out;
}

Token* ParseResults::release_array() noexcept {
  // An empty sequence still calls clear(), so a heap buffer kept by an earlier truncate is freed.
  if (size_ == 0) {
    clear();
    return nullptr;
  }
  Token* out = new (std::nothrow) Token[size_]{};
  VANTOREL_CHECK(out != nullptr, "out of memory building a group token");
  Token* d = data();
  for (uint32_t i = 0; i < size_; ++i) out[i] = std::move(d[i]);
  clear();
  return out;
}

}  // namespace vantorel
