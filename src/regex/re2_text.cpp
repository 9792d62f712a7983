// RE2 text with precedence: grouping and the estimates of combined texts.
#include "regex/re2_text.hpp"

#include <algorithm>

#include "regex/budget.hpp"

namespace vantorel::regex {

namespace {

// The estimate of the texts a and b together, their flattening work being `joins`.
Re2Estimate combined(const Re2Estimate& a, const Re2Estimate& b, const Joins& joins) {
  Re2Estimate out;
  out.product = std::max(a.product, b.product);
  out.insts = saturating_add(a.insts, b.insts);
  out.joins = joins;
  out.written = saturating_add(a.written, b.written);
  return out;
}

}  // namespace

Re2Estimate estimate_then(const Re2Estimate& a, const Re2Estimate& b) {
  return combined(a, b, joins_then(a.joins, b.joins));
}

Re2Estimate estimate_or(const Re2Estimate& a, const Re2Estimate& b) {
  return combined(a, b, joins_or(a.joins, b.joins));
}

std::string atom_text(std::string_view text, Prec prec) {
  if (!grouped_as_atom(text, prec)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 4);
  out += "(?:";
  out += text;
  out += ")";
  return out;
}

void append_concat_item(std::string& out, std::string_view text, Prec prec) {
  if (!grouped_in_concat(prec)) {
    out += text;
    return;
  }
  out += "(?:";
  out += text;
  out += ")";
}

}  // namespace vantorel::regex
