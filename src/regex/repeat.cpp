// Repetition: RE2's own operators where its limits allow, otherwise copies of the body in
// chunks that RE2 accepts.
#include "regex/repeat.hpp"

#include <algorithm>
#include <optional>

#include "regex/adapter.hpp"
#include "regex/ast.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

constexpr uint64_t kMaxLazyNesting = 2000;

// What RE2 writes out for one copy of the body: at least its atom as it stands (a group
// that matches the empty text is still a node RE2 copies).
uint64_t written_of(const RepeatBody& body) { return std::max<uint64_t>(body.estimate.written, body.atom.size()); }
constexpr uint64_t kOptionalCopyCost = 32;

// x{min} followed by `optional` optional copies of x chained, each tried before the ones
// after it: (?:x?){k} (or lazily (?:x??){k}). When every match of x has one length, each
// count of copies reaches one position, and the chain prefers the counts in the order that
// x{min,min+k} prefers them (most first, or fewest first when lazy), so it matches exactly
// as that repetition does. Counts up to 1000 each.
std::string optional_copies(const std::string& atom, uint64_t min, uint64_t optional, bool greedy) {
  std::string text;
  if (min == 1) {
    text = atom;
  } else if (min > 1) {
    text = atom + "{" + std::to_string(min) + "}";
  }
  if (optional == 1) return text + atom + (greedy ? "?" : "??");
  return text + "(?:" + atom + (greedy ? "?" : "??") + "){" + std::to_string(optional) + "}";
}

// Counted repetition beyond RE2's limits: copies in chunks that RE2 accepts. The optional
// part chains greedy blocks. A lazy optional part chains lazy blocks too when every match of
// the body has one length (each count then reaches one position, so the blocks try the
// counts in the same order); for other bodies chaining would change which match is
// preferred, so lazy copies nest, up to kMaxLazyNesting levels (RE2 handles deep nesting in
// quadratic time); copies beyond that are chained, an approximation. The program size is
// estimated first, so no oversized text is ever generated, and every piece of text is
// counted on the meter before it is made.
void expand(RepeatedText& out, const RepeatBody& body, uint32_t min, uint32_t max, bool unbounded, bool greedy,
            WorkMeter& meter) {
  const std::string& b = body.atom;
  // RE2's compile time grows with the square of the number of optional items, so an
  // optional copy counts at least kOptionalCopyCost instructions: at most about 10000 of
  // them, compiled in well under a second.
  const uint64_t optional = unbounded ? 1 : uint64_t{max} - min;
  auto estimate_with = [&](uint64_t per_copy) {
    return saturating_add(saturating_mul(min, per_copy),
                          saturating_mul(optional, std::max(per_copy, kOptionalCopyCost)));
  };
  // The body's own lower bound decides first, without compiling it: nested counts refuse
  // at the first level that is certain to pass the limit.
  if (estimate_with(std::max<uint64_t>(1, body.estimate.insts)) > kMaxProgramSize ||
      !meter.charge(re2_work(b.size(), written_of(body), body.estimate.insts))) {
    out.size_exceeded = true;
    return;
  }
  const uint64_t base = re2_base_program_size();
  const uint64_t one = re2_program_size(b);
  const uint64_t per_copy = std::max<uint64_t>(1, one > base ? one - base : 1);
  if (estimate_with(per_copy) > kMaxProgramSize) {
    out.size_exceeded = true;
    return;
  }
  const uint32_t k = std::max<uint32_t>(1, 1000 / std::max<uint32_t>(1, body.estimate.product));
  // Each piece is counted before it is made: its copy of the body and a few bytes around it.
  bool refused = false;
  auto counted = [&](uint64_t bytes) {
    refused = refused || !meter.charge(bytes);
    return !refused;
  };
  auto chunk = [&](uint64_t count, bool may_skip) -> std::string {
    if (!counted(b.size() + 16)) return std::string();
    if (count == 1) return may_skip ? b + "?" : b;
    return b + (may_skip ? "{0," : "{") + std::to_string(count) + "}";
  };
  // Chained optional blocks of a body of one length: chained optional copies within them.
  auto optional_chunk = [&](uint64_t count) -> std::string {
    if (body.fixed_width) {
      if (!counted(b.size() + 24)) return std::string();
      return optional_copies(b, 0, count, greedy);
    }
    return chunk(count, true) + (greedy ? "" : "?");
  };
  auto optional_chunk_joins = [&](uint64_t count) {
    if (body.fixed_width) return joins_copies(joins_optional(body.estimate.joins), count);
    return joins_counted(body.estimate.joins, 0, count, false);
  };
  std::string text;
  Joins joins = kJoinsEmpty;
  // The chunks of the fixed part: all of k copies but the last.
  const uint64_t full = min / k;
  const uint64_t last = min % k;
  if (full > 0) {
    const Joins one_chunk = joins_copies(body.estimate.joins, k);
    for (uint64_t c = 0; c < full && !refused; ++c) text += chunk(k, false);
    joins = joins_copies(one_chunk, full);
  }
  if (last > 0) {
    text += chunk(last, false);
    joins = joins_then(joins, joins_copies(body.estimate.joins, last));
  }
  if (unbounded) {
    if (counted(b.size() + 2)) text += b + "*" + (greedy ? "" : "?");
    joins = joins_then(joins, joins_star(body.estimate.joins));
  } else if (max > min) {
    const uint64_t extra = uint64_t{max} - min;
    const uint64_t nested_copies = (greedy || body.fixed_width) ? 0 : std::min<uint64_t>(extra, kMaxLazyNesting + k);
    const uint64_t chained = extra - nested_copies;
    if (chained / k > 0) {
      const Joins one_chunk = optional_chunk_joins(k);
      for (uint64_t c = 0; c < chained / k && !refused; ++c) text += optional_chunk(k);
      joins = joins_then(joins, joins_copies(one_chunk, chained / k));
    }
    if (chained % k > 0) {
      text += optional_chunk(chained % k);
      joins = joins_then(joins, optional_chunk_joins(chained % k));
    }
    if (nested_copies > 0) {
      const uint64_t inner = std::min<uint64_t>(nested_copies, k);
      const uint64_t depth = nested_copies - inner;
      if (counted(depth * (b.size() + 6) + b.size() + 16)) {
        std::string nested;
        nested.reserve(depth * (b.size() + 6) + b.size() + 16);
        for (uint64_t d = 0; d < depth; ++d) nested += "(?:" + b;
        nested += chunk(inner, true) + "?";
        for (uint64_t d = 0; d < depth; ++d) nested += ")??";
        text += nested;
      }
      Joins inside = joins_counted(body.estimate.joins, 0, inner, false);
      for (uint64_t d = 0; d < depth; ++d) inside = joins_optional(joins_then(body.estimate.joins, inside));
      joins = joins_then(joins, inside);
    }
  }
  if (refused) {
    out.size_exceeded = true;
    return;
  }
  out.fragment.text = std::move(text);
  out.fragment.joins = joins;
  out.fragment.prec = Prec::Concat;
  out.fragment.product = static_cast<uint32_t>(std::min<uint64_t>(1000, uint64_t{body.estimate.product} * k));
}

// The RE2 instructions that one copy of `atom` adds to a program, when its copies might pass
// the size limit: its own program size less that of the empty program (each copy compiles
// to instructions of its own, so this many per copy at least). Only an atom whose text,
// times the counts inside it (`product`) and the copies, is long is measured, by one
// compile of the atom alone; otherwise `insts`, the bound known so far, stands. The compile
// is counted on the meter first; nullopt when the meter refuses it.
std::optional<uint64_t> measured_copy_insts(const RepeatBody& body, uint64_t copies, WorkMeter& meter) {
  const std::string& atom = body.atom;
  if (saturating_mul(saturating_mul(copies, body.estimate.product), atom.size()) <= kMaxProgramSize)
    return body.estimate.insts;
  if (!meter.charge(re2_work(atom.size(), written_of(body), body.estimate.insts))) return std::nullopt;
  const uint64_t base = re2_base_program_size();
  const uint64_t one = re2_program_size(atom);
  return one > base ? std::max(body.estimate.insts, one - base) : body.estimate.insts;
}

}  // namespace

uint64_t repetition_insts(uint64_t body, uint32_t min, uint32_t max, bool unbounded) {
  if (body == 0) return 0;
  if (unbounded) return saturating_add(saturating_mul(std::max<uint32_t>(min, 1), body), 1);
  return saturating_add(saturating_mul(min, body), saturating_mul(uint64_t{max} - min, saturating_add(body, 1)));
}

uint64_t re2_excess_work(uint64_t bytes, uint64_t written, uint64_t insts) {
  const uint64_t read = std::max(bytes, written);
  const uint64_t needed = saturating_mul(insts, kRe2BytesPerInstruction);
  return read > needed ? saturating_mul(read - needed, kRe2ExcessByteWork) : 0;
}

uint64_t re2_work(uint64_t bytes, uint64_t written, uint64_t insts) {
  // About 400 ns an instruction, and 32 ns a byte of what RE2 reads and writes out (a node of
  // its tree for every few bytes), more for the bytes a program does not need.
  return saturating_add(saturating_add(saturating_mul(std::max(bytes, written), 32), saturating_mul(insts, 400)),
                        re2_excess_work(bytes, written, insts));
}

uint64_t repetition_written(uint64_t body, uint32_t min, uint32_t max, bool unbounded) {
  return saturating_add(saturating_mul(body, std::max<uint64_t>(unbounded ? min : max, 1)), 8);
}

RepeatedText repeat(const RepeatBody& body, uint32_t min, uint32_t max, bool unbounded, bool greedy, WorkMeter& meter) {
  const std::string& atom = body.atom;
  const uint32_t product = body.estimate.product;
  const std::string lazy = greedy ? "" : "?";
  RepeatedText out;
  out.fragment.prec = Prec::Repeat;
  out.fragment.product = product;
  // A long body repeated many times is measured, so that copies RE2 would build past the
  // size limit are refused here, before their program is compiled.
  uint64_t insts = body.estimate.insts;
  if (min > 1 || (!unbounded && max > 1)) {
    const std::optional<uint64_t> measured = measured_copy_insts(body, unbounded ? min : max, meter);
    if (!measured) {
      out.size_exceeded = true;
      return out;
    }
    insts = *measured;
  }
  out.fragment.insts = repetition_insts(insts, min, max, unbounded);
  out.fragment.written = repetition_written(written_of(body), min, max, unbounded);
  // The text is made of the atom and a few more bytes, unless it is expanded (which counts
  // its own pieces).
  if (out.fragment.insts > kMaxProgramSize || !meter.charge(atom.size() + 32)) {
    out.size_exceeded = true;
    return out;
  }
  if (unbounded && min == 0) {
    out.fragment.text = atom + "*" + lazy;
    out.fragment.joins = joins_star(body.estimate.joins);
    return out;
  }
  if (unbounded && min == 1) {
    out.fragment.text = atom + "+" + lazy;
    out.fragment.joins = joins_plus(body.estimate.joins);
    return out;
  }
  if (!unbounded && min == 0 && max == 1) {
    out.fragment.text = atom + "?" + lazy;
    out.fragment.joins = joins_optional(body.estimate.joins);
    return out;
  }
  const uint64_t top = unbounded ? min : max;
  if (top <= 1000 && uint64_t{product} * top <= 1000 && !unbounded && body.fixed_width && max - min >= 2) {
    // The optional copies chained, (?:x?){k}, rather than RE2's own x{0,k}, which it nests
    // k levels deep and compiles several times slower into a program of the same size.
    out.fragment.text = optional_copies(atom, min, max - min, greedy);
    const Joins& joins = body.estimate.joins;
    out.fragment.joins = joins_then(joins_copies(joins, min), joins_copies(joins_optional(joins), max - min));
    out.fragment.prec = min > 0 ? Prec::Concat : Prec::Repeat;
    out.fragment.product = static_cast<uint32_t>(product * top);
    return out;
  }
  if (top <= 1000 && uint64_t{product} * top <= 1000) {
    out.fragment.text = atom + "{" + std::to_string(min);
    if (unbounded) {
      out.fragment.text += ",";
    } else if (max != min) {
      out.fragment.text += "," + std::to_string(max);
    }
    out.fragment.text += "}" + lazy;
    out.fragment.joins = joins_counted(body.estimate.joins, min, max, unbounded);
    out.fragment.product = static_cast<uint32_t>(product * std::max<uint64_t>(top, 1));
    return out;
  }
  RepeatBody measured = body;
  measured.estimate.insts = insts;
  expand(out, measured, min, max, unbounded, greedy, meter);
  return out;
}

}  // namespace vantorel::regex
