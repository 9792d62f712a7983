// The core values: whitespace rule, tokens, token sequences, handles and the stack guard.
#include "elements/element.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "elements/literals.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

// An empty text or a start at the end gives the start back. Vertical tab, form feed and bytes with
// the high bit set all stop the scan.
TEST(AdvancePastWhitespace, SkipsOnlyTabLineFeedCarriageReturnAndSpace) {
  struct Case {
    std::string text;
    uint64_t from;
    uint64_t expected;
  };
  // Each case is text, start and expected end. For " \t\r\nx" from 0, the four whitespace bytes
  // are skipped and the scan stops on 'x' at 4. For "a  b" from 1, it stops on 'b' at 3.
  const Case cases[] = {
      {"", 0, 0},   {" \t\r\nx", 0, 4}, {"\v x", 0, 0},      {"\f", 0, 0},
      {"  ", 0, 2}, {"a  b", 1, 3},     {"\xc2\xa0x", 0, 0}, {"  ", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(advance_past_whitespace(c.text.data(), c.text.size(), c.from), c.expected);
  }
}

TEST(AdvancePastWhitespace, GivesWhatTheByteLoopGivesOnRandomTexts) {
  // Runs of every length over the four whitespace bytes and their near misses (vertical
  // tab, form feed, bytes with the high bit set, bytes one off a whitespace byte).
  static constexpr unsigned char kBytes[] = {9, 10, 13, 32, 32, 32, 11, 12, 8, 14, 31, 33, 0, 0x89, 0xa0, 0xa, 'x'};
  // A fixed seed makes a failing round repeat exactly, and the message names the round and start.
  std::mt19937 rng(62);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39. About two of three bytes are then replaced from the table, so runs
    // of spaces still occur.
    std::string text(rng() % 40, ' ');
    for (char& c : text) {
      if (rng() % 3 != 0) c = static_cast<char>(kBytes[rng() % sizeof kBytes]);
    }
    // The start runs up to and including the length, so the at-the-end case is checked on every
    // text.
    for (uint64_t from = 0; from <= text.size(); ++from) {
      ASSERT_EQ(advance_past_whitespace(text.data(), text.size(), from),
                advance_past_whitespace_plain(text.data(), text.size(), from))
          << "round " << round << " from " << from;
    }
  }
}

TEST(ParseResults, KeepsTwoTokensInPlaceAndMovesToTheHeapOnTheThird) {
  ParseResults r;
  EXPECT_TRUE(r.is_inline());
  r.push_back(Token::copy_of("a"));
  r.push_back(Token::copy_of("b"));
  EXPECT_TRUE(r.is_inline());
  r.push_back(Token::copy_of("c"));
  // The third token is the first that leaves the in-place storage.
  EXPECT_FALSE(r.is_inline());
  EXPECT_EQ(testing::describe(r), "['a', 'b', 'c']");

  ParseResults other;
  other.push_back(Token::copy_of("d"));
  r.append(std::move(other));
  // Appending moves the tokens, so the source is left empty rather than copied.
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(testing::describe(r), "['a', 'b', 'c', 'd']");

  ParseResults copy = r;
  EXPECT_TRUE(copy[0].shared().same_block(r[0].shared())) << "copies share Str strings";
  ParseResults moved = std::move(r);
  EXPECT_EQ(testing::describe(moved), "['a', 'b', 'c', 'd']");
  // A moved-from sequence is left empty and can still be used.
  EXPECT_TRUE(r.empty());
}

TEST(ParseResults, AppendMovesInlineTokensIntoAnEmptySequence) {
  ParseResults src;
  src.push_back(Token::copy_of("x"));
  ParseResults dst;
  dst.append(std::move(src));
  EXPECT_EQ(testing::describe(dst), "['x']");
  EXPECT_TRUE(src.empty());
  // Growing past the first token forces the appended inline token onto the heap. Index 0 holds
  // "x", so index 100 holds the last number, "99".
  for (int i = 0; i < 100; ++i) dst.push_back(Token::copy_of(std::to_string(i)));
  EXPECT_EQ(dst.size(), 101u);
  EXPECT_EQ(dst[100].text(), "99");
}

// The tail of a sequence moves out whole (as a group's items) or is dropped; the tokens
// before it stay, on the heap or in place.
TEST(ParseResults, ReleasesOrDropsItsTailAndKeepsTheRest) {
  // Size 2 keeps its tokens in place, while size 5 has moved to the heap, so both storages are
  // covered.
  for (const int size : {2, 5}) {
    ParseResults r;
    for (int i = 0; i < size; ++i) r.push_back(Token::copy_of(std::string(1, static_cast<char>('a' + i))));
    const SharedString second = r[1].shared();
    // Releasing from index 1 hands over tokens 1 to size-1, which is 1 for size 2 and 4 for size
    // 5. Only 'a' stays behind.
    Token* tail = r.release_tail(1);
    const auto count = static_cast<uint64_t>(size - 1);
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(tail[0].shared().same_block(second)) << "moved, not copied";
    // The group is built from the released array and its count, as a group's items.
    const Token group = Token::group(tail, count);
    EXPECT_EQ(testing::describe(r), "['a']");
    EXPECT_EQ(group.items().size(), count);
    // With one token left, nothing lies at or after index 1, so no array is handed out.
    EXPECT_EQ(r.release_tail(1), nullptr) << "an empty tail";
    r.push_back(Token::copy_of("z"));
    r.truncate(1);
    EXPECT_EQ(testing::describe(r), "['a']");
    r.truncate(0);
    EXPECT_TRUE(r.empty());
  }
}

TEST(Token, GroupCopiesItsItemsAndSharesTheirStrings) {
  ParseResults inner;
  inner.push_back(Token::copy_of("a"));
  inner.push_back(Token::copy_of("b"));
  const uint64_t n = inner.size();
  Token group = Token::group(inner.release_array(), n);
  Token copy = group;
  ASSERT_EQ(copy.items().size(), 2u);
  // A copied group gets its own item array, while the strings inside stay shared.
  EXPECT_NE(copy.items().data(), group.items().data());
  EXPECT_TRUE(copy.items()[0].shared().same_block(group.items()[0].shared()));
  EXPECT_EQ(testing::describe(copy), "['a', 'b']");
  Token empty = Token::group(nullptr, 0);
  EXPECT_EQ(testing::describe(empty), "[]");
}

TEST(ElementRef, CountsHandlesAndSharesTheElement) {
  ElementRef a = new_literal_element("x");
  EXPECT_EQ(a.use_count(), 1u);
  {
    ElementRef b = a;
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.use_count(), 2u);
  }
  EXPECT_EQ(a.use_count(), 1u);
  ElementRef c = std::move(a);
  // A moved-from handle tests false, and the count stays 1 because no handle was added.
  EXPECT_FALSE(a);
  EXPECT_EQ(c.use_count(), 1u);
}

// A chain of elements, each holding the next, long enough that recursive destruction would
// overflow a small thread stack.
class ChainLink final : public ParserElement {
 public:
  // Each link owns the next through `next`, so dropping the head drops the whole chain.
  explicit ChainLink(ElementRef n) noexcept : next(std::move(n)) {}
  ElementRef next;
  ParseOutcome parse_impl(ParseContext&, uint64_t pos) const noexcept override { return ParseOutcome::success(pos); }
  Match try_match_at(const char*, uint64_t, uint64_t pos) const noexcept override { return Match::at(pos); }
  ElementKind kind() const noexcept override { return ElementKind::Normal; }
};

TEST(ElementRef, DroppingAVeryLongChainDoesNotRecurse) {
  ElementRef head = new_literal_element("end");
  // A million nested owners would need a million destructor frames if the chain were freed
  // recursively.
  for (int i = 0; i < 1'000'000; ++i) head = ElementRef::make<ChainLink>(std::move(head));
  // The test passes simply by returning here without a crash.
  head.reset();
  SUCCEED();
}

TEST(StackGuard, ReportsRoomAtShallowDepth) { EXPECT_FALSE(stack_nearly_exhausted()); }

// Returns how many levels deep the guard first reports the stack nearly exhausted. Each level
// keeps a 512-byte volatile pad, so its frame cannot be dropped. Adding pad[0] after the call
// stops it from becoming a jump.
int depth_until_exhausted(int depth) {
  if (stack_nearly_exhausted()) return depth;
  volatile char pad[512];
  pad[0] = 0;
  return depth_until_exhausted(depth + 1) + pad[0];
}

// The guard must leave room for more than 100 such frames before it trips.
TEST(StackGuard, StopsDeepRecursionBeforeTheStackEnds) { EXPECT_GT(depth_until_exhausted(0), 100); }

}  // namespace
}  // namespace vantorel
