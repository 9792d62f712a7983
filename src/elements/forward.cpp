// Forward: its lock, the delegation to the target, and the left-recursion guard.
#include "elements/forward.hpp"

#include <new>
#include <utility>

#include "elements/flat_results.hpp"
#include "elements/scan_memo.hpp"

namespace vantorel {

// ---- thread records ---------------------------------------------------------------------
// One record per live thread that has used a Forward, each on cache lines of its own: the
// read holds it announces and the elements its calls borrow. Only its thread writes a record
// (writers only read it, except the hand-over of a borrowed element, which is rare), so read
// holds and borrows cost no cache-line transfer between threads. Records are kept in one list
// that only grows; a thread that ends gives its record back for a later thread to take, so
// the list holds as many records as there were threads at once.

namespace {

constexpr int kReadSlots = 6;         // Forward locks one thread announces at once
constexpr int kBorrowSlots = 8;       // elements one thread's calls borrow at once
constexpr uintptr_t kHandedOver = 1;  // low bit of a borrow slot: the slot owns a handle

struct alignas(64) ThreadRecord {
  std::atomic<const ForwardLock*> reading[kReadSlots];  // announced read holds (nullptr: free)
  uint32_t depth[kReadSlots];                           // holds counted in each slot; owner only
  std::atomic<uintptr_t> borrowed[kBorrowSlots];        // element address | kHandedOver, or 0
  std::atomic<bool> taken;                              // a live thread owns the record
  ThreadRecord* next;                                   // the list; fixed once published
};

std::atomic<ThreadRecord*> g_records{nullptr};  // never freed: records are reused

thread_local ThreadRecord* t_record __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool t_record_gone __attribute__((tls_model("initial-exec"))) = false;
// Forward read holds of this thread, over all Forwards and both roads.
thread_local uint32_t t_read_holds __attribute__((tls_model("initial-exec"))) = 0;

// Gives the record back when the thread ends. Every hold and borrow of a thread ends within
// the call that took it, so the record is empty by then.
struct RecordReturn {
  RecordReturn() noexcept = default;
  RecordReturn(const RecordReturn&) = delete;
  RecordReturn& operator=(const RecordReturn&) = delete;
  ~RecordReturn() {
    if (t_record != nullptr) t_record->taken.store(false, std::memory_order_release);
    t_record = nullptr;
    t_record_gone = true;
  }
};

// This thread's record: a free one from the list, or a new one. nullptr once the thread is
// ending (or when no memory is left): the caller then takes the central road.
[[gnu::noinline]] ThreadRecord* take_record() noexcept {
  if (t_record_gone) return nullptr;
  ThreadRecord* found = nullptr;
  for (ThreadRecord* r = g_records.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    bool free = false;
    if (r->taken.compare_exchange_strong(free, true, std::memory_order_acquire, std::memory_order_relaxed)) {
      found = r;
      break;
    }
  }
  if (found == nullptr) {
    found = new (std::nothrow) ThreadRecord{};
    if (found == nullptr) return nullptr;
    found->taken.store(true, std::memory_order_relaxed);
    ThreadRecord* head = g_records.load(std::memory_order_relaxed);
    do {
      found->next = head;
    } while (!g_records.compare_exchange_weak(head, found, std::memory_order_release, std::memory_order_relaxed));
  }
  static thread_local RecordReturn give_back;  // constructed here, once per thread
  (void)give_back;
  t_record = found;
  return found;
}

[[nodiscard]] inline ThreadRecord* this_thread_record() noexcept {
  ThreadRecord* r = t_record;
  return r != nullptr ? r : take_record();
}

}  // namespace

// ---- ForwardLock ------------------------------------------------------------------------
// Announcing is Dekker's handshake: a reader writes its slot, then reads open_; a writer
// writes open_, then reads the slots (all sequentially consistent). Either the reader sees
// the lock closed and withdraws, or the writer sees the announcement and waits for it.
// A reader that leaves a slot while the lock is closed counts a departure and wakes the
// writer, which reads the departure count before it looks at the slots, so no wake-up is
// lost. On the central road a sleeper sets kSleepers before it waits; whoever releases the
// lock in a way that may let a sleeper in (the last reader out, a writer out) clears the bit
// and wakes every sleeper, and each sleeper that still cannot proceed sets the bit again
// before waiting again.

ForwardLock::ReadTicket ForwardLock::lock_shared() noexcept {
  ThreadRecord* r = this_thread_record();
  if (r != nullptr) {
    int free_slot = -1;
    for (int i = 0; i < kReadSlots; ++i) {
      const ForwardLock* held = r->reading[i].load(std::memory_order_relaxed);
      if (held == this) {  // a nested hold: never waits, whatever a writer does
        ++r->depth[i];
        ++t_read_holds;
        return i;
      }
      if (held == nullptr && free_slot < 0) free_slot = i;
    }
    if (free_slot >= 0 && open_.load(std::memory_order_relaxed) != 0) {
      r->reading[free_slot].store(this, std::memory_order_seq_cst);
      if (open_.load(std::memory_order_seq_cst) != 0) {
        r->depth[free_slot] = 1;
        ++t_read_holds;
        return free_slot;
      }
      leave_slot(free_slot);  // a writer came in between: the central road decides
    }
  }
  lock_shared_central();
  ++t_read_holds;
  return kCentral;
}

void ForwardLock::unlock_shared(ReadTicket ticket) noexcept {
  --t_read_holds;
  if (ticket == kCentral) {
    unlock_shared_central();
    return;
  }
  if (--t_record->depth[ticket] == 0) leave_slot(ticket);
}

void ForwardLock::leave_slot(int slot) noexcept {
  t_record->reading[slot].store(nullptr, std::memory_order_seq_cst);
  if (open_.load(std::memory_order_seq_cst) == 0) {
    departures_.fetch_add(1, std::memory_order_seq_cst);
    departures_.notify_all();
  }
}

bool ForwardLock::announced_anywhere() const noexcept {
  for (ThreadRecord* r = g_records.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    for (const auto& slot : r->reading) {
      if (slot.load(std::memory_order_seq_cst) == this) return true;
    }
  }
  return false;
}

void ForwardLock::wake_all() noexcept {
  state_.fetch_and(~kSleepers, std::memory_order_relaxed);
  state_.notify_all();
}

void ForwardLock::lock_shared_central() noexcept {
  const bool nested = t_read_holds != 0;
  uint32_t s = state_.load(std::memory_order_relaxed);
  for (;;) {
    const bool blocked = (s & kWriter) != 0 || (!nested && (s & kWriterWaits) != 0);
    if (!blocked) {
      VANTOREL_CHECK((s & kReaders) != kReaders, "too many read holds of a Forward lock");
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
      continue;
    }
    const uint32_t sleeping = s | kSleepers;
    if (s != sleeping &&
        !state_.compare_exchange_weak(s, sleeping, std::memory_order_relaxed, std::memory_order_relaxed)) {
      continue;
    }
    state_.wait(sleeping, std::memory_order_relaxed);
    s = state_.load(std::memory_order_relaxed);
  }
}

void ForwardLock::unlock_shared_central() noexcept {
  const uint32_t before = state_.fetch_sub(1, std::memory_order_release);
  if ((before & kReaders) == 1 && (before & kSleepers) != 0) wake_all();
}

void ForwardLock::lock() noexcept {
  // Writers take turns (a three-state futex mutex), so the one at work alone opens the lock
  // again.
  uint32_t t = 0;
  if (!turn_.compare_exchange_strong(t, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    if (t != 2) t = turn_.exchange(2, std::memory_order_acquire);
    while (t != 0) {
      turn_.wait(2, std::memory_order_relaxed);
      t = turn_.exchange(2, std::memory_order_acquire);
    }
  }
  // From here new first holds queue on the central road, and no new announcement stays.
  state_.fetch_or(kWriterWaits, std::memory_order_relaxed);
  open_.store(0, std::memory_order_seq_cst);
  for (;;) {
    const uint32_t seen = departures_.load(std::memory_order_seq_cst);
    if (!announced_anywhere()) break;
    departures_.wait(seen, std::memory_order_seq_cst);
  }
  uint32_t s = state_.load(std::memory_order_relaxed);
  for (;;) {
    if ((s & (kWriter | kReaders)) == 0) {
      if (state_.compare_exchange_weak(s, (s | kWriter) & ~kWriterWaits, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    const uint32_t sleeping = s | kSleepers | kWriterWaits;
    if (s != sleeping &&
        !state_.compare_exchange_weak(s, sleeping, std::memory_order_relaxed, std::memory_order_relaxed)) {
      continue;
    }
    state_.wait(sleeping, std::memory_order_relaxed);
    s = state_.load(std::memory_order_relaxed);
  }
}

void ForwardLock::unlock() noexcept {
  open_.store(1, std::memory_order_seq_cst);
  if ((state_.exchange(0, std::memory_order_release) & kSleepers) != 0) state_.notify_all();
  if (turn_.exchange(0, std::memory_order_release) == 2) turn_.notify_one();
}

// ---- borrowed elements ------------------------------------------------------------------

namespace borrowed_elements {

int mark(const ParserElement* element) noexcept {
  ThreadRecord* r = this_thread_record();
  if (r == nullptr) return -1;
  for (int i = 0; i < kBorrowSlots; ++i) {
    if (r->borrowed[i].load(std::memory_order_relaxed) == 0) {
      // A writer sees this mark: the caller's read hold is released after the store, and a
      // writer looks at the slot only after it has seen that release. Release order for the
      // writer that finds this mark where it looked for an element that an earlier call of
      // this thread read and cleared: what that call read happens before the writer frees it.
      r->borrowed[i].store(reinterpret_cast<uintptr_t>(element), std::memory_order_release);
      return i;
    }
  }
  return -1;
}

const ParserElement* marked(int slot) noexcept {
  return reinterpret_cast<const ParserElement*>(t_record->borrowed[slot].load(std::memory_order_relaxed) &
                                                ~kHandedOver);
}

void clear(int slot) noexcept {
  const uintptr_t v = t_record->borrowed[slot].exchange(0, std::memory_order_acq_rel);
  if ((v & kHandedOver) != 0) ElementRef::from_raw(reinterpret_cast<const ParserElement*>(v & ~kHandedOver)).reset();
}

}  // namespace borrowed_elements

namespace {

// Called by a writer that is about to drop `old`, a target it has just replaced: every
// call that still borrows that element, and holds no handle of it yet, gets one of its own.
void hand_over_to_borrowers(const ElementRef& old) noexcept {
  const uintptr_t address = reinterpret_cast<uintptr_t>(old.get());
  for (ThreadRecord* r = g_records.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    for (auto& slot : r->borrowed) {
      uintptr_t v = address;
      if (slot.load(std::memory_order_acquire) != v) continue;
      ElementRef handle = old;  // one more count, for the borrower
      // On failure the borrower has cleared the slot (or marked it anew) in between: the
      // acquire makes what it read before happen before this writer frees the element.
      if (slot.compare_exchange_strong(v, address | kHandedOver, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        (void)handle.into_raw();  // the borrower drops it when it clears the slot
      }
    }
  }
}

}  // namespace

namespace {

class ReadHold {
 public:
  explicit ReadHold(ForwardLock& lock) noexcept : lock_(lock), ticket_(lock.lock_shared()) {}
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
  ~ReadHold() { lock_.unlock_shared(ticket_); }

 private:
  ForwardLock& lock_;
  const ForwardLock::ReadTicket ticket_;
};

// ---- left-recursion guard ---------------------------------------------------------------
// Every running Forward entry of this thread is one node on the C++ stack, linked from
// t_active (innermost first): no allocation. A Forward that reaches itself again at the
// same position has consumed no text on the way and would go on doing so without end. So
// that entry fails at once, with kLeftRecursionMessage (parse_impl) or no match
// (try_match_at), and an enclosing alternation goes on to its next alternative:
// f <<= f + a | b matches b, and f <<= f + a | f + b | c fails each left-recursive
// alternative on its first step instead of exploring them all. The check ignores which
// operation entered the Forward (parse_impl with either whitespace flag, or try_match_at):
// the outer entry's road must not decide where the inner one is cut, or a Suppress (which
// runs its child's try_match_at inside parse_impl) would let parse_impl expand one level
// further than try_match_at, and the two would disagree. Children never run before their
// parent's position, so positions never decrease going deeper and only the top nodes with
// the same position are examined. A self-referring grammar that does consume text is
// bounded by the stack guard instead.

struct ActiveForward {
  const ForwardElement* forward;
  uint64_t pos;
  const ActiveForward* below;
};

thread_local const ActiveForward* t_active __attribute__((tls_model("initial-exec"))) = nullptr;

// True when the innermost running Forward entry of this thread is `forward`'s. Each entry
// is made under a read hold of its Forward's lock (or under an enclosing entry of the same
// Forward that holds it), so this thread then holds `forward`'s lock: no writer can change
// the target until that outer hold ends, and the target it read is the one read here.
[[nodiscard]] bool innermost_is(const ForwardElement* forward) noexcept {
  return t_active != nullptr && t_active->forward == forward;
}

[[nodiscard]] bool running_here(const ForwardElement* forward, uint64_t pos) noexcept {
  for (const ActiveForward* a = t_active; a != nullptr && a->pos == pos; a = a->below) {
    if (a->forward == forward) return true;
  }
  return false;
}

class Entry {
 public:
  Entry(const ForwardElement* forward, uint64_t pos) noexcept : node_{forward, pos, t_active} { t_active = &node_; }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() { t_active = node_.below; }

 private:
  ActiveForward node_;
};

}  // namespace

// ---- ForwardElement ---------------------------------------------------------------------

ParseOutcome ForwardElement::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return nesting_too_deep(pos);
  // A Forward already running here is set, and stays set: the check needs no lock.
  if (running_here(this, pos)) return ParseOutcome::fixed_failure(kLeftRecursionMessage, pos);
  if (innermost_is(this)) {  // under the enclosing entry's hold, as in parse_into
    Entry entry(this, pos);
    return target_->parse_impl(ctx, pos);
  }
  ReadHold hold(lock_);
  if (!target_) return ParseOutcome::fixed_failure(kForwardUnsetMessage, pos);
  Entry entry(this, pos);
  return target_->parse_impl(ctx, pos);
}

// The target is kept alive in `out` as well: its tokens and failure may borrow its bytes,
// and once the read lock is released another thread may re-target this Forward.
// A recursive grammar enters its Forward again inside its own match: that entry runs under
// the enclosing entry's hold, whose target is already kept by every FlatResults that
// outlives the hold (a FlatResults made inside the match goes before the hold ends), so it
// takes no second hold and keeps nothing again.
Match ForwardElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  if (stack_nearly_exhausted()) return out.fail_too_deep(pos);
  if (running_here(this, pos)) return out.fail(kLeftRecursionMessage, pos);
  if (innermost_is(this)) {
    Entry entry(this, pos);
    return target_->parse_into(ctx, pos, out);
  }
  ReadHold hold(lock_);
  if (!target_) return out.fail(kForwardUnsetMessage, pos);
  out.keep_alive(target_);
  Entry entry(this, pos);
  return target_->parse_into(ctx, pos, out);
}

Match ForwardElement::try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept {
  if (stack_nearly_exhausted()) return Match::too_deep();
  if (running_here(this, pos)) return Match::none();
  if (innermost_is(this)) {  // under the enclosing entry's hold, as in parse_into
    Entry entry(this, pos);
    return target_->try_match_at(text, length, pos);
  }
  ReadHold hold(lock_);
  if (!target_) return Match::none();
  Entry entry(this, pos);
  return target_->try_match_at(text, length, pos);
}

void ForwardElement::forward_set(ElementRef target) const noexcept {
  lock_.lock();
  ElementRef old = std::exchange(target_, std::move(target));
  if (old) hand_over_to_borrowers(old);
  old.reset();          // the old target's handle is dropped here, under the lock
  forget_scan_facts();  // what scans learned through the old target no longer holds
  lock_.unlock();
}

ElementRef ForwardElement::target() const noexcept {
  ReadHold hold(lock_);
  return target_;
}

}  // namespace vantorel
