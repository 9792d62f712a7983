// Fixed-width code units to UTF-8. The wide loop stores 32 units narrowed to bytes at every
// step and keeps as many of them as lead the block without a unit >= 0x80; the unit that
// stops the run, and the non-ASCII units after it, are encoded one by one, then the wide
// loop goes on from the next ASCII unit. So a text that is mostly ASCII with non-ASCII
// characters here and there costs about one wide step per run of ASCII.
#include "base/transcode.hpp"

#include <immintrin.h>

#include "base/byte_search.hpp"

namespace vantorel {

namespace {

template <class Unit>
[[nodiscard]] inline uint32_t unit_at(const void* units, uint64_t i) noexcept {
  return static_cast<const Unit*>(units)[i];
}

// Writes the UTF-8 form of code point c (c <= 0x10FFFF, not a surrogate) at out; its length.
inline uint32_t put_utf8(uint32_t c, unsigned char* out) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

[[nodiscard]] constexpr bool is_surrogate(uint32_t c) noexcept { return (c & 0xFFFFF800u) == 0xD800u; }

// Encodes units[*i] and the non-ASCII units right after it (at least one unit, all of them
// before `count`), advancing *i and *o; false at a surrogate.
template <class Unit>
inline bool encode_non_ascii_run(const void* units, uint64_t count, uint64_t* i, unsigned char** o) noexcept {
  do {
    const uint32_t c = unit_at<Unit>(units, *i);
    if (sizeof(Unit) > 1 && is_surrogate(c)) return false;
    *o += put_utf8(c, *o);
    ++*i;
  } while (*i < count && unit_at<Unit>(units, *i) >= 0x80);
  return true;
}

template <class Unit>
uint64_t transcode_plain(const void* units, uint64_t count, unsigned char* out) noexcept {
  unsigned char* o = out;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t c = unit_at<Unit>(units, i);
    if (sizeof(Unit) > 1 && is_surrogate(c)) return kNotEncodable;
    o += put_utf8(c, o);
  }
  return static_cast<uint64_t>(o - out);
}

// ---- AVX2 -------------------------------------------------------------------------------

// One step over the 32 units at s: stores them narrowed to bytes at o and returns a mask
// with bit k set when unit k is not ASCII. The narrowing clamps (a unit above 0xFF becomes
// 0xFF, by an unsigned minimum first, since the packs saturate signed values), so the stored
// byte of a unit has its top bit set exactly when the unit is not ASCII, and only the stored
// ASCII units are right.
__attribute__((target("avx2"))) inline uint32_t narrowed(__m256i bytes, unsigned char* o) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), bytes);
  return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
}

__attribute__((target("avx2"))) inline uint32_t step_units(const uint8_t* s, unsigned char* o) noexcept {
  return narrowed(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), o);
}

__attribute__((target("avx2"))) inline uint32_t step_units(const uint16_t* s, unsigned char* o) noexcept {
  const __m256i top = _mm256_set1_epi16(0xFF);
  const __m256i a = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), top);
  const __m256i b = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16)), top);
  // The pack works per 128-bit lane: the quarters come out in the order 0 2 1 3.
  return narrowed(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8), o);
}

__attribute__((target("avx2"))) inline uint32_t step_units(const uint32_t* s, unsigned char* o) noexcept {
  const __m256i top = _mm256_set1_epi32(0xFF);
  const __m256i a = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), top);
  const __m256i b = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 8)), top);
  const __m256i c = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16)), top);
  const __m256i d = _mm256_min_epu32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 24)), top);
  // Two packs leave the groups of four units in the order 0 2 4 6 1 3 5 7.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
  return narrowed(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)), o);
}

template <class Unit>
__attribute__((target("avx2"))) uint64_t transcode_avx2(const void* units, uint64_t count,
                                                        unsigned char* out) noexcept {
  const auto* s = static_cast<const Unit*>(units);
  unsigned char* o = out;
  uint64_t i = 0;
  // Each step writes 32 bytes at o; there is room for them while 32 units remain, since no
  // unit takes more bytes than the capacity counts for it.
  while (count - i >= 32) {
    const uint32_t non_ascii = step_units(s + i, o);
    if (non_ascii == 0) {
      i += 32;
      o += 32;
      continue;
    }
    const auto lead = static_cast<uint64_t>(__builtin_ctz(non_ascii));
    i += lead;
    o += lead;
    if (!encode_non_ascii_run<Unit>(units, count, &i, &o)) return kNotEncodable;
  }
  const uint64_t tail = transcode_plain<Unit>(s + i, count - i, o);
  return tail == kNotEncodable ? tail : static_cast<uint64_t>(o - out) + tail;
}

}  // namespace

uint64_t transcode_to_utf8_plain(const void* units, int width, uint64_t count, char* out) noexcept {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (width == 1) return transcode_plain<uint8_t>(units, count, o);
  if (width == 2) return transcode_plain<uint16_t>(units, count, o);
  return transcode_plain<uint32_t>(units, count, o);
}

uint64_t transcode_to_utf8(const void* units, int width, uint64_t count, char* out) noexcept {
  if (!has_avx2()) return transcode_to_utf8_plain(units, width, count, out);
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (width == 1) return transcode_avx2<uint8_t>(units, count, o);
  if (width == 2) return transcode_avx2<uint16_t>(units, count, o);
  return transcode_avx2<uint32_t>(units, count, o);
}

}  // namespace vantorel
