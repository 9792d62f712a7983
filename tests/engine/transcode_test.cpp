// The transcoder from fixed-width code units to UTF-8: each class of code point and the
// surrogates at every place in a text, and the wide loop against the plain loop (and both
// against append_utf8) on random texts of every width, in buffers of exactly the capacity.
#include "base/transcode.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace vantorel {
namespace {

// The units of `code_points` at `width` bytes each.
std::vector<unsigned char> units_of(const std::vector<uint32_t>& code_points, int width) {
  std::vector<unsigned char> out(code_points.size() * static_cast<size_t>(width));
  for (size_t i = 0; i < code_points.size(); ++i) {
    const uint32_t c = code_points[i];
    if (width == 1) out[i] = static_cast<unsigned char>(c);
    if (width == 2) {
      const auto u = static_cast<uint16_t>(c);
      std::memcpy(&out[2 * i], &u, 2);
    }
    if (width == 4) std::memcpy(&out[4 * i], &c, 4);
  }
  return out;
}

// What a transcoder gives for `code_points`: the UTF-8 text, or "not encodable". The buffer
// holds exactly the capacity, so a write past it shows in the sanitizer build.
template <class Transcode>
std::string run(Transcode&& transcode, const std::vector<uint32_t>& code_points, int width) {
  const std::vector<unsigned char> units = units_of(code_points, width);
  std::vector<char> out(utf8_capacity(width, code_points.size()) + (code_points.empty() ? 1 : 0));
  const uint64_t n = transcode(units.data(), width, code_points.size(), out.data());
  if (n == kNotEncodable) return "not encodable";
  EXPECT_LE(n, utf8_capacity(width, code_points.size()));
  return std::string(out.data(), n);
}

std::string expected_utf8(const std::vector<uint32_t>& code_points) {
  std::string out;
  for (uint32_t c : code_points) {
    if (c >= 0xD800 && c <= 0xDFFF) return "not encodable";
    append_utf8(out, c);
  }
  return out;
}

TEST(Transcode, EveryClassOfCodePointAndTheSurrogatesAnywhere) {
  struct Case {
    const char* what;
    int width;
    std::vector<uint32_t> code_points;
  };
  std::vector<uint32_t> long_ascii(70, 'a');
  std::vector<uint32_t> surrogate_late = long_ascii;
  surrogate_late[66] = 0xDFFF;
  std::vector<uint32_t> surrogate_in_wide_step = long_ascii;
  surrogate_in_wide_step[40] = 0xD800;
  std::vector<uint32_t> mixed = long_ascii;
  mixed[0] = 0xE9;
  mixed[31] = 0x141;
  mixed[32] = 0x6771;
  mixed[63] = 0x7FF;
  mixed[69] = 0x800;
  const Case cases[] = {
      {"empty", 1, {}},
      {"ASCII, one byte each", 1, long_ascii},
      {"Latin-1 above 0x7F: two bytes", 1, {0x7F, 0x80, 0xE9, 0xFF}},
      {"two-byte units: one, two and three bytes", 2, {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x141}},
      {"four-byte units: up to four bytes", 4, {0x41, 0xFF, 0x800, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF}},
      {"a surrogate in two-byte units", 2, {0x61, 0xD800}},
      {"a low surrogate in four-byte units", 4, {0xDFFF, 0x1F600}},
      {"a surrogate in the tail after wide steps", 2, surrogate_late},
      {"a surrogate inside a wide step", 4, surrogate_in_wide_step},
      {"non-ASCII at the edges of wide steps, two-byte units", 2, mixed},
      {"the same in four-byte units", 4, mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(transcode_to_utf8, c.code_points, c.width), expected_utf8(c.code_points));
    EXPECT_EQ(run(transcode_to_utf8_plain, c.code_points, c.width), expected_utf8(c.code_points));
  }
}

// Random texts of each width: runs of ASCII of random length between characters of every
// class the width holds (surrogates now and then), so that non-ASCII units fall at every
// place of a wide step and in the tail.
TEST(Transcode, WideLoopEqualsThePlainLoopOnRandomTexts) {
  std::mt19937 rng(20250613);
  const auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  int reported = 0;
  for (const int width : {1, 2, 4}) {
    const uint32_t top = width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0x10FFFF;
    for (int t = 0; t < 3000 && reported < 5; ++t) {
      std::vector<uint32_t> text;
      const uint32_t length = pick(0, t % 10 == 0 ? 2000 : 120);
      const bool surrogates = width > 1 && t % 7 == 0;
      while (text.size() < length) {
        if (pick(0, 2) != 0) {
          for (uint32_t k = pick(0, 80); k > 0; --k) text.push_back(pick(0, 0x7F));
          continue;
        }
        uint32_t c = pick(0x80, top);
        if (!surrogates && c >= 0xD800 && c <= 0xDFFF) c = 0xE000;
        if (pick(0, 1) == 0) c = pick(0x80, std::min<uint32_t>(top, 0x7FF));  // dense two-byte runs
        text.push_back(c);
      }
      const std::string plain = run(transcode_to_utf8_plain, text, width);
      const std::string wide = run(transcode_to_utf8, text, width);
      if ((plain != wide || plain != expected_utf8(text)) && reported++ < 5) {
        ADD_FAILURE() << "width " << width << ", text " << t << " of " << text.size() << " units";
      }
    }
  }
}

}  // namespace
}  // namespace vantorel
