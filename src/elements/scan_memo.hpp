// What the tries of one call remember about its text, so that a scan that tries an element
// at every position does not redo at each one the work a try before it did: the end of a
// QuotedString's content scan, and the next place where the target of a SkipTo matches.
// A memo lives on the stack of one call on one thread, is reached through a thread-local
// pointer while the call runs, and is never shared: elements stay immutable.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantorel {

// The facts one call has learned about one text. A fact says: every question about (key,
// topic) asked at a position q with from <= q < to has the answer `answer`. The elements
// that ask and remember (QuotedString, SkipTo) state why their facts hold; the memo only
// keeps them. It holds a few facts per key for a few keys at once: a fact that does not
// fit pushes an older one out, which costs the work of learning it again, never a wrong
// answer.
//
// A memo is installed by constructing it and goes with its scope; while it is installed,
// active() finds it for its own text. The one of an enclosing call on the same thread (a
// call that Python code run by the collector makes) is put back afterwards.
//
// Every re-targeting of a Forward (forget_scan_facts) makes every memo forget everything at
// its next question: a fact learned through the old target may not hold for the new one,
// and an element freed with the old target may be followed by another at the same address.
// The scans therefore give exactly the answers of tries that remember nothing.
class ScanMemo;

namespace detail {
// The memo installed on this thread, or null.
extern thread_local ScanMemo* t_scan_memo __attribute__((tls_model("initial-exec")));
// How many times a Forward has been re-targeted in this process. Incremented under the
// Forward's write lock, so a try that reads a target through the read lock and then loads
// the count sees every re-targeting that try could have seen.
extern std::atomic<uint64_t> g_scan_epoch;
}  // namespace detail

class ScanMemo {
 public:
  // What a fact is about: the content scan of a QuotedString from a position, or where an
  // element (the target of a SkipTo) matches next.
  enum class Topic : uint8_t { QuotedContent = 0, NextMatch = 1 };

  // Installs a memo for `text` on the calling thread, unless one for that text is already
  // installed (the scans then share that one, and this object stays idle) or memos are off
  // here (Off). Allocates nothing; facts are kept inside the object.
  ScanMemo(const char* text, uint64_t length) noexcept;
  ~ScanMemo();
  ScanMemo(const ScanMemo&) = delete;
  ScanMemo& operator=(const ScanMemo&) = delete;

  // The memo installed on the calling thread for exactly this text, or null.
  [[nodiscard]] static ScanMemo* active(const char* text, uint64_t length) noexcept {
    // Read as a builtin load (a plain move): GCC 12's null-pointer sanitizer checks the
    // address of a thread-local variable in an executable by a branch on flags that the
    // address arithmetic before it no longer sets, and reports a null pointer that is not.
    ScanMemo* m = __atomic_load_n(&detail::t_scan_memo, __ATOMIC_RELAXED);
    return m != nullptr && m->text_ == text && m->length_ == length ? m : nullptr;
  }

  // The re-targeting count now (see forget_scan_facts). A try reads it before it learns a
  // fact and hands it to remember, which keeps the fact only if no Forward was re-targeted
  // meanwhile: what a try learned through a Forward is then all of one target.
  [[nodiscard]] static uint64_t epoch() noexcept { return detail::g_scan_epoch.load(std::memory_order_acquire); }

  // The answer of a fact about (key, topic) that covers q, or false when none is known.
  [[nodiscard]] bool recall(const void* key, Topic topic, uint64_t q, uint64_t* answer) noexcept {
    return q < reach_ && recall_kept(key, topic, q, answer);
  }
  // Keeps the fact that every q with from <= q < to has `answer` for (key, topic), learned
  // from epoch() = `learned_under` on, unless a Forward was re-targeted meanwhile; counts its
  // positions as learned either way.
  void remember(uint64_t learned_under, const void* key, Topic topic, uint64_t from, uint64_t to,
                uint64_t answer) noexcept {
    if (to <= from) return;
    learned_ += to - from;
    keep(learned_under, key, topic, from, to, answer);
  }
  // Counts `positions` as learned, for a fact that no later question could use.
  void count(uint64_t positions) noexcept { learned_ += positions; }

  // The positions of all the facts learned so far, summed: how much work the tries did
  // afresh. Counted by the installed memo; for tests that bound the work of a scan.
  [[nodiscard]] uint64_t learned_positions() const noexcept { return learned_; }

  // Turns memos off on the calling thread while it exists: the tries remember nothing and
  // install nothing (the plain road, which the tests compare the memo with).
  class Off {
   public:
    Off() noexcept;
    ~Off();
    Off(const Off&) = delete;
    Off& operator=(const Off&) = delete;

   private:
    ScanMemo* previous_;
    bool previous_off_;
  };

 private:
  static constexpr uint32_t kKeys = 16;  // keys remembered at once (a power of two)
  static constexpr uint32_t kFacts = 2;  // facts per key: one per interleaved run of questions

  struct Fact {
    uint64_t from;
    uint64_t to;  // exclusive
    uint64_t answer;
  };
  struct Slot {
    const void* key;
    Topic topic;
    uint8_t next;   // the fact to replace next
    uint8_t facts;  // facts held
    Fact fact[kFacts];
  };

  [[nodiscard]] static uint32_t slot_of(const void* key, Topic topic) noexcept;
  // Forgets everything when a Forward was re-targeted since the memo last looked.
  void follow_epoch() noexcept;
  [[nodiscard]] bool recall_kept(const void* key, Topic topic, uint64_t q, uint64_t* answer) noexcept;
  void keep(uint64_t learned_under, const void* key, Topic topic, uint64_t from, uint64_t to, uint64_t answer) noexcept;

  const char* text_;
  uint64_t length_;
  ScanMemo* previous_;  // the memo this one hides while installed
  bool installed_;
  uint64_t epoch_;      // the re-targeting count the facts were learned under
  uint64_t reach_ = 0;  // no fact kept covers a position at or beyond this one
  uint32_t used_ = 0;   // bit i: slot i holds a key (the slots are not cleared before use)
  uint64_t learned_ = 0;
  Slot slots_[kKeys];
};

// Called by every re-targeting of a Forward, while it holds the Forward's write lock: every
// memo forgets what it knows at its next question (see ScanMemo).
void forget_scan_facts() noexcept;

}  // namespace vantorel
