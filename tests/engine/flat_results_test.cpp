// The flat road's token array over large results: the array a parse grew is kept for the
// next parse of the thread, which must give exactly what the plain road gives whatever the
// sizes before it, also while another array is in use.
#include "elements/flat_results.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "elements/literals.hpp"
#include "elements/structure.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

using testing::lit;
using testing::over;
using testing::wrap;

// Groups of an 'a' with an optional 'b', then loose 'b's: thousands of entries, nested.
ElementRef grammar() {
  const ElementRef pair = wrap<GroupElement>(over<AndElement>({lit("a"), wrap<OptionalElement>(lit("b"))}));
  return wrap<ZeroOrMoreElement>(over<MatchFirstElement>({pair, lit("b")}));
}

std::string random_text(std::mt19937& rng, uint32_t length) {
  static constexpr char kBytes[] = {'a', 'b', ' ', 'a', 'b', 'c'};
  std::string text(length, ' ');
  for (char& c : text) c = kBytes[rng() % sizeof kBytes];
  return text;
}

TEST(FlatResults, LargeResultsOneAfterAnotherGiveWhatThePlainRoadGives) {
  const ElementRef g = grammar();
  std::mt19937 rng(1907);
  for (int round = 0; round < 60; ++round) {
    // Lengths from a few bytes to far beyond the entries held in place, in random order.
    const uint32_t length = (rng() % 3 == 0) ? rng() % 64 : rng() % 40000;
    const std::string text = random_text(rng, length);
    EXPECT_EQ(testing::parse_into_at(*g, text, 0), testing::parse_at(*g, text, 0)) << "length " << length;
  }
}

TEST(FlatResults, AParseInsideAnotherGrowsAnArrayOfItsOwn) {
  const ElementRef g = grammar();
  std::mt19937 rng(19);
  const std::string outer_text = random_text(rng, 30000);
  const std::string inner_text = random_text(rng, 50000);
  (void)testing::parse_into_at(*g, inner_text, 0);  // leaves a large array kept
  FlatResults outer;
  ParseContext ctx{outer_text.data(), outer_text.size(), 1};
  ASSERT_TRUE(g->parse_into(ctx, 0, outer).matched);
  const std::string before = testing::describe(outer);
  EXPECT_EQ(testing::parse_into_at(*g, inner_text, 0), testing::parse_at(*g, inner_text, 0));
  EXPECT_EQ(testing::describe(outer), before);
  EXPECT_EQ("end=" + std::to_string(g->try_match_at(outer_text.data(), outer_text.size(), 0).end) + " " + before,
            testing::parse_at(*g, outer_text, 0));
}

}  // namespace
}  // namespace vantorel
