// Element handles (the release of the last one), the generic parse_from_start and the
// default flat road.
#include "elements/element.hpp"

#include <vector>

#include "elements/flat_results.hpp"

namespace vantorel {

// ---- ElementRef -------------------------------------------------------------------------

namespace {
// Elements whose last handle went while another element was being destroyed on this
// thread. Destroying an element drops its children's handles; collecting the children here
// instead of destroying them in place turns a deep chain into a loop.
thread_local std::vector<const ParserElement*> t_pending_destroy;
thread_local bool t_destroying = false;
}  // namespace

void ElementRef::release(const ParserElement* element) noexcept {
  if (element->ref_count_.fetch_sub(1, std::memory_order_release) != 1) return;
  // The acquire load reads the last decrement, so every earlier handle's release (on any
  // thread) happens before the destruction. A load rather than a fence: ThreadSanitizer
  // understands it, and on x86-64 it is a plain read.
  (void)element->ref_count_.load(std::memory_order_acquire);
  if (t_destroying) {
    t_pending_destroy.push_back(element);
    return;
  }
  t_destroying = true;
  delete element;
  while (!t_pending_destroy.empty()) {
    const ParserElement* next = t_pending_destroy.back();
    t_pending_destroy.pop_back();
    delete next;
  }
  t_destroying = false;
}

// ---- parse_from_start -------------------------------------------------------------------

StartOutcome ParserElement::parse_from_start(const char* text, uint64_t length) const noexcept {
  const uint64_t p = skips_whitespace() ? advance_past_whitespace(text, length, 0) : 0;
  ParseContext ctx{text, length, 1};
  ParseOutcome outcome = parse_impl(ctx, p);
  StartOutcome result;
  result.ok = outcome.ok;
  if (outcome.ok) {
    result.results = std::move(outcome.results);
  } else {
    result.error = std::move(outcome.error);
  }
  return result;
}

// ---- the flat road ----------------------------------------------------------------------

// Kinds without a flat road of their own parse on the plain road and hand over its tokens.
Match ParserElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  ParseOutcome o = parse_impl(ctx, pos);
  if (!o.ok) return out.fail(o.error);
  out.push_all(std::move(o.results));
  return Match::at(o.end);
}

}  // namespace vantorel
