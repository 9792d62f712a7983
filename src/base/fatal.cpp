// The one routine that ends the process on a broken invariant.
#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantorel {

void fatal(const char* what) noexcept {
  std::fprintf(stderr, "vantorel: fatal: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vantorel
