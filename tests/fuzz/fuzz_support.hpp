// What the libFuzzer harnesses share: failed checks that stop the run with the input kept,
// inputs made into the UTF-8 text the engine is handed, and a reader that decodes an input
// one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::fuzz {

// Makes every failed check of the engine tests' helpers (GoogleTest assertions, which run here
// outside any test) print its message and abort, so that libFuzzer reports the failure and
// writes the input that caused it. Call once, from LLVMFuzzerInitialize.
void abort_on_failed_check();

// `bytes` as valid UTF-8, as every text and pattern that comes from Python is: a byte that
// does not begin a well-formed character is replaced by its low seven bits. The length and
// every well-formed character stay as they were.
[[nodiscard]] std::string whole_characters(std::string_view bytes);

// Reads an input from its front, one byte at a time. Past the end every byte reads 0, so a
// decoder that reads a fixed number of bytes per step always finishes.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}

  [[nodiscard]] unsigned next() noexcept { return at_ < size_ ? data_[at_++] : 0; }
  // A value in [0, n) (n >= 1) from the next byte.
  [[nodiscard]] unsigned below(unsigned n) noexcept { return next() % n; }
  // The bytes not read yet.
  [[nodiscard]] std::string_view rest() const noexcept {
    return {reinterpret_cast<const char*>(data_ + at_), size_ - at_};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace vantorel::fuzz
