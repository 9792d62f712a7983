// The UTF-8 form of a text held as fixed-width code units, as the interpreter holds a str
// (one, two or four bytes per character): a loop that copies runs of ASCII units 32 at a
// time (AVX2, chosen at run time when the processor has it) and encodes the others one by
// one, beside the plain loop it must equal. Nothing here knows Python or allocates.
#pragma once

#include <cstdint>

namespace vantorel {

// What transcode_to_utf8 returns for a text that UTF-8 cannot hold: one with a surrogate
// code point (U+D800..U+DFFF).
inline constexpr uint64_t kNotEncodable = UINT64_MAX;

// The most bytes the UTF-8 form of `count` units of `width` bytes (1, 2 or 4) can take: two
// per unit for one-byte units, three for two-byte units, four for four-byte units.
[[nodiscard]] constexpr uint64_t utf8_capacity(int width, uint64_t count) noexcept {
  return (width == 1 ? 2 : width == 2 ? 3 : 4) * count;
}

// Writes the UTF-8 form of units[0, count) (`width` bytes each, native byte order; code
// points up to U+10FFFF) to out, which has room for utf8_capacity(width, count) bytes, and
// returns the number of bytes written; or kNotEncodable when a unit is a surrogate (what
// was written then means nothing). The bytes beyond those written may be overwritten.
[[nodiscard]] uint64_t transcode_to_utf8(const void* units, int width, uint64_t count, char* out) noexcept;

// The same answer by a plain loop, one unit at a time.
[[nodiscard]] uint64_t transcode_to_utf8_plain(const void* units, int width, uint64_t count, char* out) noexcept;

}  // namespace vantorel
