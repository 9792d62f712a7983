// The shared pieces of the harnesses (fuzz_support.hpp).
#include "fuzz_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "base/utf8.hpp"

namespace vantorel::fuzz {

namespace {

// The first failed assertion ends the process. libFuzzer catches the abort, prints the
// stack and writes the input as a crash file: a failed check is reported as a crash is.
class AbortOnFailure final : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::fprintf(stderr, "%s:%d: check failed\n%s\n", result.file_name() != nullptr ? result.file_name() : "?",
                 result.line_number(), result.message());
    std::abort();
  }
};

}  // namespace

void abort_on_failed_check() { ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure); }

std::string whole_characters(std::string_view bytes) {
  std::string out(bytes);
  for (uint64_t i = 0; i < out.size();) {
    const DecodedChar c = decode_utf8_strict(out.data(), out.size(), i);
    if (c.length != 0) {
      i += c.length;
    } else {
      out[i] = static_cast<char>(out[i] & 0x7F);
      ++i;
    }
  }
  return out;
}

}  // namespace vantorel::fuzz
