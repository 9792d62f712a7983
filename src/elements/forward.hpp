// Forward: the element whose target is given after construction, so that a grammar can
// refer to itself. The target sits behind a reader-writer lock that one thread may
// read-lock several times over (a recursive grammar re-enters its own Forward).
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "elements/element.hpp"

namespace vantorel {

// The failure text of a Forward entered again, on the same thread, at the position where
// it is already running (left recursion: f <<= f + a | b).
inline constexpr std::string_view kLeftRecursionMessage = "Left recursion: Forward entered again at the same position";
// The failure text of a Forward whose target was never set.
inline constexpr std::string_view kForwardUnsetMessage = "Forward not initialized";

// A reader-writer lock that one thread may read-lock several times over, built so that the
// read holds of many threads write no cache line that they share.
//
// Each thread announces its read holds in a record of its own (a few slots, one per lock it
// holds; a nested hold of a lock it already announced only counts up in that slot), while
// the lock's `open_` flag says that no writer is at work; a writer closes the flag, then
// waits until no record announces the lock. Readers that find the flag closed, or their
// slots taken, count themselves in the lock's state word instead (the central road), which
// the writer also waits to see empty. On the central road a thread that holds no Forward
// read hold (of any Forward) waits while a writer holds the lock or waits for it, so a
// stream of new matches cannot keep a re-targeting writer out; a thread that already holds
// one waits only while a writer actually holds the lock, never for a waiting writer. The
// writer waits for every read hold to go, so a nested reader that queued behind it would
// wait for itself: this rule makes recursive reading deadlock-free. A writer takes the lock
// only once every reader is gone, and never waits while it holds it. Writers take turns.
class ForwardLock {
 public:
  // How a read hold was taken, for unlock_shared: a slot of this thread's record, or the
  // central count (kCentral).
  using ReadTicket = int;
  static constexpr ReadTicket kCentral = -1;

  ForwardLock() noexcept = default;
  ForwardLock(const ForwardLock&) = delete;
  ForwardLock& operator=(const ForwardLock&) = delete;

  // Takes a read hold (waiting as the rules above say) and tells how it was taken;
  // unlock_shared with that ticket, on the same thread, gives it back. Allocates nothing but
  // the thread's record, on the thread's first hold.
  [[nodiscard]] ReadTicket lock_shared() noexcept;
  void unlock_shared(ReadTicket ticket) noexcept;
  // Waits until no reader and no writer holds the lock. A thread must not call it while it
  // holds a read lock of the same lock (it would wait for itself).
  void lock() noexcept;
  void unlock() noexcept;

  // True while a writer waits in lock() for read holds to go: an observation point for
  // tests, which wait for that moment instead of sleeping. One relaxed load; nothing on the
  // locking roads reads it.
  [[nodiscard]] bool writer_waiting() const noexcept {
    return (state_.load(std::memory_order_relaxed) & kWriterWaits) != 0;
  }

 private:
  static constexpr uint32_t kSleepers = 1u << 31;     // some thread sleeps on the word
  static constexpr uint32_t kWriterWaits = 1u << 30;  // a writer waits for the readers to go
  static constexpr uint32_t kWriter = 1u << 29;       // a writer holds the lock
  static constexpr uint32_t kReaders = kWriter - 1;   // mask: number of central read holds
  void lock_shared_central() noexcept;
  void unlock_shared_central() noexcept;
  void leave_slot(int slot) noexcept;
  [[nodiscard]] bool announced_anywhere() const noexcept;
  void wake_all() noexcept;

  std::atomic<uint32_t> state_{0};
  std::atomic<uint32_t> open_{1};        // 1: readers may announce themselves in their records
  std::atomic<uint32_t> departures_{0};  // counts records left while closed (a writer sleeps on it)
  std::atomic<uint32_t> turn_{0};        // writers' mutex: 0 free, 1 taken, 2 taken with sleepers
};

// Calls in progress that still read an element after the Forward read hold under which they
// reached it is gone (a flat-road result borrows bytes and messages from it). Each thread
// marks such an element in a slot of its record; a re-targeting writer that drops a target
// which some slot marks hands that call a handle of its own first, which the call drops when
// it clears the slot. So marking and clearing write only the thread's own record, and the
// old target lives exactly as long as a call still reads it.
namespace borrowed_elements {
// Marks `element` as read by a call of this thread, which holds a Forward read hold under
// which the element is that Forward's target. The slot to clear later, or -1 when this thread
// has no slot free (the caller then keeps the element alive by a handle of its own).
[[nodiscard]] int mark(const ParserElement* element) noexcept;
// The element that slot `slot` of this thread marks.
[[nodiscard]] const ParserElement* marked(int slot) noexcept;
// Clears slot `slot` of this thread, dropping the handle a writer handed over to it, if any.
void clear(int slot) noexcept;
}  // namespace borrowed_elements

class ForwardElement final : public ParserElement {
 public:
  ForwardElement() noexcept = default;

  // Delegates to the target at pos (no whitespace skip) while holding the read lock, and
  // returns the target's outcome unchanged. Fails at pos with kForwardUnsetMessage while
  // unset, with kLeftRecursionMessage when this thread is already running this Forward at
  // pos by either operation (see forward.cpp), and with kNestingTooDeepMessage when the
  // stack is nearly used up. Each of these failures is a new string.
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  // The same on the flat road; the target is also kept alive in `out` (see FlatResults).
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override;
  // The target's try_match_at under the read lock; no match while unset or on re-entry,
  // Match::too_deep() when the stack is nearly used up. Allocates nothing itself.
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept override;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Complex; }

  // Replaces the target under the write lock; the old target's handle is released while
  // the lock is held, after each call that still borrows the old target (see
  // borrowed_elements) has been handed a handle of its own. Cannot fail. Must not be called
  // from inside a match of this Forward on the same thread (nothing in the engine does).
  void forward_set(ElementRef target) const noexcept;

  // A new handle to the current target (empty while unset); for tests and diagnostics.
  [[nodiscard]] ElementRef target() const noexcept;
  // True while a forward_set waits for the matches that hold the lock; for tests.
  [[nodiscard]] bool writer_waiting() const noexcept { return lock_.writer_waiting(); }

 private:
  // The element's only mutable part: the target, read and written under lock_.
  mutable ForwardLock lock_;
  mutable ElementRef target_;
};

}  // namespace vantorel
