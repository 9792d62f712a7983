// The stack guard's slow path: the floor below which the calling thread's stack is too
// short for another grammar level, found once per thread from its stack bounds.
#include "elements/stack_guard.hpp"

#include <pthread.h>

namespace vantorel {

namespace detail {

thread_local uintptr_t t_stack_floor __attribute__((tls_model("initial-exec"))) = 0;

// Room kept free below the deepest grammar level: enough for a leaf match, a regex match
// and the caller's own work after the parse returns.
constexpr uintptr_t kMaxReserve = 256 * 1024;

bool stack_nearly_exhausted_slow(uintptr_t here) noexcept {
  if (t_stack_floor != 0) return here <= t_stack_floor;
  uintptr_t floor = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0 && base != nullptr && size != 0) {
      const uintptr_t low = reinterpret_cast<uintptr_t>(base);
      const uintptr_t reserve = size / 2 < kMaxReserve ? size / 2 : kMaxReserve;
      floor = low + reserve;
    }
    pthread_attr_destroy(&attr);
  }
  if (floor == 0 || floor >= here) {
    // Unknown bounds: allow one more megabyte below the first level that asked.
    floor = here > (1u << 20) ? here - (1u << 20) : 1;
  }
  t_stack_floor = floor;
  return here <= floor;
}

}  // namespace detail

}  // namespace vantorel
