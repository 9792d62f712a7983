// The work budget of the regular-expression front end: every stage of one compilation (the
// parse, both translation passes, and what is handed to RE2) counts its work on one meter
// as the work proceeds, and a pattern whose next step would take the count past the budget
// is refused with the size-limit error before that step runs.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vantorel::regex {

// Counts of instructions and of work saturate far above any limit instead of wrapping.
inline constexpr uint64_t kCountCap = uint64_t{1} << 40;
[[nodiscard]] inline uint64_t saturating_add(uint64_t a, uint64_t b) { return std::min(kCountCap, a + b); }
[[nodiscard]] inline uint64_t saturating_mul(uint64_t a, uint64_t b) {
  return b != 0 && a > kCountCap / b ? kCountCap : std::min(kCountCap, a * b);
}

// The budget of one construction (all the compilations of one pattern), in units of about a
// nanosecond of work: a byte of text made or read counts one, a step that makes no text
// (entering a node of the context pass) a few dozen, a compile by RE2 that measures a part
// of the pattern what it costs. A pattern that reaches it is refused within some tens of
// milliseconds; the patterns the tests accept use at most about 70% of it.
inline constexpr uint64_t kMaxCompileWork = uint64_t{3} << 24;

// The parse and the first translation pass are linear in the pattern: each compilation may
// also spend this much per byte of its text, so that a long pattern is never refused for
// its length alone.
inline constexpr uint64_t kCompileWorkPerByte = 256;

// The meter's units for one visit RE2 makes as it flattens its program where the exits of
// optional parts and loops meet (regex/joins.hpp estimates the visits, about twice as many
// as RE2 makes on the shapes that cost most; a visit costs RE2 about 1.6 ns).
inline constexpr uint64_t kJoinWork = 1;

// A program's text has about this many bytes per instruction at most (a Unicode class has
// about seven); RE2 reads and writes out the bytes beyond that at up to this many units each
// (a long run of empty alternatives, or nested counts of parts that compile to little).
inline constexpr uint64_t kRe2BytesPerInstruction = 16;
inline constexpr uint64_t kRe2ExcessByteWork = 160;

// A count of work against a fixed budget. Not thread-safe; one per compilation.
//
// Contract: used() never exceeds budget(). A stage calls charge(n) before it does n units
// of work and stops (refusing the pattern) when charge returns false; so the count is the
// work done, and a count past the budget would mean work done without asking.
class WorkMeter {
 public:
  explicit WorkMeter(uint64_t budget) noexcept : budget_(budget) {}

  // Records `units` of work about to be done. False, recording nothing, when they would
  // take the count past the budget; from then on exceeded() is true.
  [[nodiscard]] bool charge(uint64_t units) noexcept {
    if (units > budget_ - used_) {
      exceeded_ = true;
      return false;
    }
    used_ += units;
    return true;
  }

  // Raises the budget by `units` (a later stage's own allowance).
  void allow(uint64_t units) noexcept { budget_ = saturating_add(budget_, units); }

  [[nodiscard]] uint64_t used() const noexcept { return used_; }
  [[nodiscard]] uint64_t budget() const noexcept { return budget_; }
  [[nodiscard]] bool exceeded() const noexcept { return exceeded_; }

 private:
  uint64_t budget_;
  uint64_t used_ = 0;
  bool exceeded_ = false;
};

}  // namespace vantorel::regex
