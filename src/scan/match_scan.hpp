// The byte-stepping scan behind search_string, search_string_count and transform_string:
// an element's try_match_at is tried at every byte position of a text, left to right, and
// the hits never overlap. Pure text processing: nothing here knows Python.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/byte_search.hpp"
#include "elements/element.hpp"
#include "elements/scan_memo.hpp"

namespace vantorel {

// What a scan matches with: anything with the try_match_at operation of the element
// interface. A concrete element type (every kind is final) is called directly, without
// dispatch; a `const ParserElement&` goes through the operation table; a driver may also
// pass a small struct of its own with the matcher built in.
template <class M>
concept ScanMatcher = requires(const M& m, const char* text, uint64_t n, uint64_t pos) {
  { m.try_match_at(text, n, pos) } -> std::same_as<Match>;
};

// How a scan ended: over the whole text, or stopped by the stack guard (the matcher
// reported Match::too_deep() at `position`). A stop is final, as everywhere in the engine:
// the hits reported before it stand, no later position is tried, and the user reports the
// stop instead of a result that a deeper stack might not have given.
struct [[nodiscard]] ScanEnd {
  bool too_deep = false;
  uint64_t position = 0;  // byte offset of the stopped try; meaningful when too_deep
  [[nodiscard]] bool complete() const noexcept { return !too_deep; }
};

// match_scan_plain(matcher, text, n, on_hit): calls on_hit(start, end) for every hit of
// matcher.try_match_at over text[0, n), in increasing order of start, with start <= end.
//   - The empty text (n = 0) is not tried at all.
//   - A position p is passed to try_match_at unchanged: the scan skips no whitespace and
//     builds no context. A hit starts at p even when the matcher skipped whitespace first.
//   - After a miss the scan moves one byte on (also onto a continuation byte of a
//     multi-byte character); after a hit (p, e) to max(p + 1, e), so a zero-width hit moves
//     one byte on and a non-empty one resumes at its end.
//   - Position n, the end of the text, is never tried.
// Zero-width hits (end == start, or any end not beyond start) are reported; each user says
// whether it keeps them. The scan allocates nothing; the matcher may (Combine, Regex).
template <ScanMatcher M, class OnHit>
ScanEnd match_scan_plain(const M& matcher, const char* text, uint64_t n, OnHit&& on_hit) noexcept {
  uint64_t p = 0;
  while (p < n) {
    const Match m = matcher.try_match_at(text, n, p);
    if (!m.matched) {
      if (__builtin_expect(m.is_too_deep(), 0)) return ScanEnd{true, p};
      ++p;
      continue;
    }
    on_hit(p, m.end);
    p = m.end > p ? m.end : p + 1;
  }
  return ScanEnd{};
}

// A matcher that says where its matches can begin (an element: first_bytes,
// skips_whitespace_first and starts_at_line_start).
template <class M>
concept StartAwareMatcher = ScanMatcher<M> && requires(const M& m) {
  { m.first_bytes() } -> std::same_as<ByteSet>;
  { m.skips_whitespace_first() } -> std::same_as<bool>;
  { m.starts_at_line_start() } -> std::same_as<bool>;
};

namespace scan_detail {

// True when p (<= the text's length) is a line start: 0, or the position after a line feed.
[[nodiscard]] inline bool is_line_start(const char* text, uint64_t p) noexcept { return p == 0 || text[p - 1] == '\n'; }

// The first line feed in [from, to), or `to`.
[[nodiscard]] inline uint64_t find_line_feed(const char* text, uint64_t from, uint64_t to) noexcept {
  if (from >= to) return to;
  const void* hit = std::memchr(text + from, '\n', to - from);
  return hit == nullptr ? to : static_cast<uint64_t>(static_cast<const char*>(hit) - text);
}

// match_scan for a matcher that starts only at line starts (starts_at_line_start): a
// position can begin a match only when it is a line start, or when it begins a whitespace
// run whose last byte is a line feed. The scan jumps from line feed to line feed (memchr)
// and tries only such positions whose byte (or, for a matcher that skips whitespace first,
// the byte after the run) is in `first`. A matcher that skips whitespace first is tried
// once per run, at its first position from the scan's own on, and a miss there moves the
// scan past the position after the run, as in match_scan; any other matcher is tried at
// every candidate of the run. The end of the current whitespace run is remembered, so a
// run is read once however many of its positions are tried.
template <ScanMatcher M, class OnHit>
ScanEnd match_scan_lines(const M& matcher, const char* text, uint64_t n, const ByteSet& first, bool after_whitespace,
                         OnHit& on_hit) noexcept {
  uint64_t p = 0;
  uint64_t run_from = 1;  // [run_from, run_end): the whitespace run last read (none at first)
  uint64_t run_end = 0;
  while (p < n) {
    const auto c = static_cast<unsigned char>(text[p]);
    bool candidate = false;
    uint64_t after_miss = p + 1;
    if (is_skipped_whitespace(c)) {
      if (p < run_from || p >= run_end) {
        run_from = p;
        run_end = advance_past_whitespace(text, n, p);
      }
      const bool run_ends_line = text[run_end - 1] == '\n';
      if (after_whitespace) {
        // Every position of the run, and the one after it, tries as the one after it.
        candidate = run_ends_line && (run_end == n || first.contains(static_cast<unsigned char>(text[run_end])));
        after_miss = run_end + 1;
      } else if (run_ends_line || is_line_start(text, p)) {
        candidate = first.contains(c);
      } else {
        // Only the positions after a line feed inside the run are line starts; the one after
        // the run is not.
        after_miss = find_line_feed(text, p, run_end) + 1;
      }
    } else if (is_line_start(text, p) && first.contains(c)) {
      candidate = true;
    } else {
      // No line feed before the next one from here: the next candidate is the position after
      // it, or the start of the whitespace run that holds it.
      const uint64_t k = find_line_feed(text, p + 1, n);
      if (k == n) break;
      uint64_t a = k;
      while (a > p + 1 && is_skipped_whitespace(static_cast<unsigned char>(text[a - 1]))) --a;
      p = a;
      continue;
    }
    if (!candidate) {
      p = after_miss;
      continue;
    }
    const Match m = matcher.try_match_at(text, n, p);
    if (!m.matched) {
      if (__builtin_expect(m.is_too_deep(), 0)) return ScanEnd{true, p};
      p = after_miss;
      continue;
    }
    on_hit(p, m.end);
    p = m.end > p ? m.end : p + 1;
  }
  return ScanEnd{};
}

}  // namespace scan_detail

// match_scan(matcher, text, n, on_hit): exactly the hits of match_scan_plain, in the same
// order, and the same end. Its tries share one memo (ScanMemo, the call's own when the
// caller installed one for this text), so that the elements that would redo at every
// position a search that an earlier try did (QuotedString, SkipTo, also inside other
// elements) do it once. For a matcher that says where its matches can begin, the
// positions where it must miss are passed over without a try:
//   - a matcher that starts only at line starts is tried only at the line starts and the
//     whitespace runs before them (scan_detail::match_scan_lines), found by searching for
//     line feeds;
//   - otherwise, a position whose byte is outside first_bytes misses (the contract of
//     first_bytes); the next candidate is found by ByteFinder, many bytes per step;
//   - for a matcher that skips whitespace first, every position of a whitespace run, and the
//     position right after it, try alike; so only the first position of the run before a
//     candidate is tried (not before the scan's own position), and a miss there moves the
//     scan past the candidate. A run at the end of the text is tried once, at its start.
template <ScanMatcher M, class OnHit>
ScanEnd match_scan(const M& matcher, const char* text, uint64_t n, OnHit&& on_hit) noexcept {
  const ScanMemo memo(text, n);
  if constexpr (StartAwareMatcher<M>) {
    const ByteSet first = matcher.first_bytes();
    const bool after_whitespace = matcher.skips_whitespace_first();
    if (matcher.starts_at_line_start()) {
      return scan_detail::match_scan_lines(matcher, text, n, first, after_whitespace, on_hit);
    }
    if (first != ByteSet::all()) {
      const ByteFinder candidates(after_whitespace ? first.without(kSkippedWhitespaceBytes) : first);
      uint64_t p = 0;
      while (p < n) {
        const uint64_t q = candidates.find(text, p, n);
        uint64_t start = q;
        if (after_whitespace) {
          while (start > p && is_skipped_whitespace(static_cast<unsigned char>(text[start - 1]))) --start;
        }
        if (start == n) break;
        const Match m = matcher.try_match_at(text, n, start);
        if (!m.matched) {
          if (__builtin_expect(m.is_too_deep(), 0)) return ScanEnd{true, start};
          p = q + 1;
          continue;
        }
        on_hit(start, m.end);
        p = m.end > start ? m.end : start + 1;
      }
      return ScanEnd{};
    }
  }
  return match_scan_plain(matcher, text, n, std::forward<OnHit>(on_hit));
}

// The number of hits of match_scan, zero-width hits included (search_string_count of the
// classes without a count of their own), and how the scan ended. A stopped scan's count
// covers the positions before the stop only.
struct [[nodiscard]] ScanCount {
  uint64_t count = 0;
  ScanEnd end;
};
template <ScanMatcher M>
ScanCount count_matches(const M& matcher, const char* text, uint64_t n) noexcept {
  ScanCount c;
  c.end = match_scan(matcher, text, n, [&c](uint64_t, uint64_t) noexcept { ++c.count; });
  return c;
}

// The whole-character rule of the drivers that cut a hit's text out of the input (as a str,
// or as the stretches around it): a hit that starts inside a multi-byte character is not
// taken (false); a hit that ends inside one is widened to the end of that character (*end
// moves). Every str cut from a taken hit, and every stretch between taken hits, therefore
// holds whole characters. Widened hits cannot overlap the next taken hit: the scan resumes
// at the unwidened end, and any hit starting before the widened end starts inside the
// character and is not taken.
[[nodiscard]] inline bool take_whole_characters(const char* text, uint64_t n, uint64_t start, uint64_t* end) noexcept {
  if (is_inside_character(text, n, start)) return false;
  *end = next_character_boundary(text, n, *end);
  return true;
}

}  // namespace vantorel
