// The flat road's token array: growth, strings taken over from plain-road results and
// errors, and the elements kept alive for the length of a call.
#include "elements/flat_results.hpp"

#include <cstring>

#include "elements/forward.hpp"

namespace vantorel {

namespace {

// The grown array of the last FlatResults of this thread to go, kept for the next one: a
// large parse then writes into memory the kernel has already paged in, and grows without
// copying. One array per thread, taken out while in use (a FlatResults made inside another
// one's parse grows an array of its own), at most kKeptBytes, freed when the thread ends.
constexpr uint64_t kKeptBytes = uint64_t{8} << 20;

struct KeptArray {
  FlatToken* data = nullptr;
  uint64_t capacity = 0;
  KeptArray() noexcept = default;
  KeptArray(const KeptArray&) = delete;
  KeptArray& operator=(const KeptArray&) = delete;
  ~KeptArray() { ::operator delete(data); }
};

thread_local KeptArray t_kept __attribute__((tls_model("initial-exec")));

}  // namespace

FlatResults::~FlatResults() {
  if (data_ != inline_) {
    KeptArray& kept = t_kept;
    if (capacity_ * sizeof(FlatToken) <= kKeptBytes && capacity_ > kept.capacity) {
      ::operator delete(kept.data);
      kept.data = data_;
      kept.capacity = capacity_;
    } else {
      ::operator delete(data_);
    }
  }
  for (uint32_t m = marks_; m != 0; m &= m - 1) borrowed_elements::clear(__builtin_ctz(m));
}

void FlatResults::grow() noexcept {
  VANTOREL_CHECK(capacity_ <= UINT64_MAX / 2 / sizeof(FlatToken), "too many tokens in one result");
  uint64_t wanted = capacity_ * 2;
  FlatToken* fresh = nullptr;
  KeptArray& kept = t_kept;
  if (kept.capacity >= wanted) {
    fresh = kept.data;
    wanted = kept.capacity;
    kept.data = nullptr;
    kept.capacity = 0;
  } else {
    void* raw = ::operator new(sizeof(FlatToken) * wanted, std::nothrow);
    VANTOREL_CHECK(raw != nullptr, "out of memory growing a token list");
    fresh = static_cast<FlatToken*>(raw);
  }
  std::memcpy(fresh, data_, sizeof(FlatToken) * size_);
  if (data_ != inline_) ::operator delete(data_);
  data_ = fresh;
  capacity_ = wanted;
}

// The strings move into strings_ (the first one makes room for a few more at once); the
// tokens left behind are empty and release nothing.
void FlatResults::push_token(Token& token) noexcept {
  if (token.is_str()) {
    if (strings_.empty()) strings_.reserve(16);
    strings_.push_back(std::move(token.str_));
    push(strings_.back().view());
    return;
  }
  const uint64_t head = open_group();
  for (uint64_t i = 0; i < token.count_; ++i) push_token(token.items_[i]);
  close_group(head);
}

void FlatResults::push_all(ParseResults&& results) noexcept {
  for (uint64_t i = 0; i < results.size(); ++i) push_token(results.data()[i]);
}

Match FlatResults::fail(const ParseError& error) noexcept {
  strings_.push_back(error.message);
  error_ = FlatError{error.message.view(), error.position, error.kind};
  return Match::none();
}

// The same Forward target is met again and again in a recursive grammar: the marks are
// looked at first, then the few handles taken last, then (once there are more) an index of
// all of them, so each element is kept once whatever the number of Forwards. Most grammars
// have a few Forwards, whose targets all fit in this thread's borrow slots: then a call
// neither allocates nor writes a count to keep them. The first handle is held in place.
void FlatResults::keep_alive(const ElementRef& element) noexcept {
  constexpr size_t kLookBack = 8;
  const ParserElement* e = element.get();
  for (uint32_t m = marks_; m != 0; m &= m - 1) {
    if (borrowed_elements::marked(__builtin_ctz(m)) == e) return;
  }
  if (kept_first_.get() == e) return;
  const size_t n = kept_.size();
  for (size_t i = n; i > 0 && n - i < kLookBack; --i) {
    if (kept_[i - 1].get() == e) return;
  }
  if (n >= kLookBack) {
    if (kept_index_.empty()) {
      for (const ElementRef& k : kept_) kept_index_.insert(k.get());
    }
    if (kept_index_.contains(e)) return;
  }
  const int slot = borrowed_elements::mark(e);
  if (slot >= 0) {
    marks_ |= uint32_t{1} << slot;
    return;
  }
  if (!kept_first_) {
    kept_first_ = element;
    return;
  }
  if (n >= kLookBack) kept_index_.insert(e);
  kept_.push_back(element);
}

}  // namespace vantorel
