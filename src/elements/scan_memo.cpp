// The per-call memo of the scans: installation on the calling thread, the slots that hold
// the facts, and the re-targeting count that makes every memo forget.
#include "elements/scan_memo.hpp"

#include <atomic>
#include <bit>

namespace vantorel {

namespace {

// Whether memos are off on this thread.
thread_local bool t_off __attribute__((tls_model("initial-exec"))) = false;

}  // namespace

namespace detail {
thread_local ScanMemo* t_scan_memo __attribute__((tls_model("initial-exec"))) = nullptr;
std::atomic<uint64_t> g_scan_epoch{0};
}  // namespace detail

using detail::t_scan_memo;

void forget_scan_facts() noexcept { detail::g_scan_epoch.fetch_add(1, std::memory_order_acq_rel); }

ScanMemo::ScanMemo(const char* text, uint64_t length) noexcept
    : text_(text),
      length_(length),
      previous_(t_scan_memo),
      installed_(!t_off && active(text, length) == nullptr),
      epoch_(epoch()) {
  if (installed_) t_scan_memo = this;
}

ScanMemo::~ScanMemo() {
  if (installed_) t_scan_memo = previous_;
}

ScanMemo::Off::Off() noexcept : previous_(t_scan_memo), previous_off_(t_off) {
  t_scan_memo = nullptr;
  t_off = true;
}

ScanMemo::Off::~Off() {
  t_scan_memo = previous_;
  t_off = previous_off_;
}

uint32_t ScanMemo::slot_of(const void* key, Topic topic) noexcept {
  constexpr int kShift = 64 - std::countr_zero(kKeys);
  const uint64_t k = reinterpret_cast<uintptr_t>(key) ^ static_cast<uint64_t>(topic);
  return static_cast<uint32_t>((k * 0x9E3779B97F4A7C15ULL) >> kShift);
}

void ScanMemo::follow_epoch() noexcept {
  const uint64_t now = epoch();
  if (now != epoch_) {
    epoch_ = now;
    used_ = 0;
    reach_ = 0;
  }
}

bool ScanMemo::recall_kept(const void* key, Topic topic, uint64_t q, uint64_t* answer) noexcept {
  follow_epoch();
  const uint32_t i = slot_of(key, topic);
  if ((used_ >> i & 1) == 0) return false;
  const Slot& slot = slots_[i];
  if (slot.key != key || slot.topic != topic) return false;
  for (uint32_t f = 0; f < slot.facts; ++f) {
    const Fact& fact = slot.fact[f];
    if (fact.from <= q && q < fact.to) {
      *answer = fact.answer;
      return true;
    }
  }
  return false;
}

void ScanMemo::keep(uint64_t learned_under, const void* key, Topic topic, uint64_t from, uint64_t to,
                    uint64_t answer) noexcept {
  follow_epoch();
  if (learned_under != epoch_) return;
  const uint32_t i = slot_of(key, topic);
  Slot& slot = slots_[i];
  if ((used_ >> i & 1) == 0 || slot.key != key || slot.topic != topic) {
    // The slot goes to this key; whatever another key kept there is learned again if needed.
    slot.key = key;
    slot.topic = topic;
    slot.next = 0;
    slot.facts = 0;
    used_ |= uint32_t{1} << i;
  }
  slot.fact[slot.next] = Fact{from, to, answer};
  slot.next = static_cast<uint8_t>((slot.next + 1) % kFacts);
  if (slot.facts < kFacts) ++slot.facts;
  if (to > reach_) reach_ = to;
}

}  // namespace vantorel
