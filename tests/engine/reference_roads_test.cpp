// A reference for the combinators, for testing only: each combinator's parse_impl and
// try_match_at written out by hand the plain way (no first-byte skips, no in-place
// literals, no memo, children through these same functions), and random grammars on which
// the production roads (parse_impl, parse_into, try_match_at) must give exactly what the
// reference gives. The leaves and Forward are the production ones: below a Forward the
// production roads run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "elements/forward.hpp"
#include "elements/structure.hpp"
#include "support.hpp"

namespace vantorel {
namespace {

// Declared ahead because the two roads call each other: Suppress and SkipTo reach reference_match
// from the parse road, and Combine reaches reference_parse from the verdict road.
ParseOutcome reference_parse(const ParserElement& e, ParseContext& ctx, uint64_t pos);
Match reference_match(const ParserElement& e, const char* text, uint64_t length, uint64_t pos);

// Used where a combinator fails on its own account rather than passing on a child's failure;
// outcomes are compared as text, so the message and position must be exactly the production ones.
ParseOutcome own_failure(std::string_view text, uint64_t pos) { return ParseOutcome::fixed_failure(text, pos); }

// ---- the plain road ---------------------------------------------------------------------

// ZeroOrMore, OneOrMore and Exactly: repetitions until `limit`, a miss or a zero-width one.
struct Repetitions {
  uint64_t end;
  uint64_t count;
  uint64_t at;                          // where the repetition that stopped the loop ran
  std::optional<ParseOutcome> failure;  // the miss that stopped it
  bool zero_width = false;              // a zero-width repetition stopped it
};

Repetitions parse_repetitions(const ParserElement& child, ParseContext& ctx, uint64_t pos, uint64_t limit,
                              ParseResults& r) {
  // With limit 0 the loop never runs, and the run ends at pos with count 0 and no failure.
  Repetitions run{pos, 0, pos, std::nullopt};
  while (run.count < limit) {
    const uint64_t q = child_start(ctx, child, run.end);
    // Recorded before the try, so a miss or a zero-width stop reports where that repetition ran;
    // Exactly's "No progress" failure is placed there.
    run.at = q;
    ParseOutcome o = reference_parse(child, ctx, q);
    if (!o.ok) {
      run.failure = std::move(o);
      return run;
    }
    // A zero-width repetition is neither counted nor appended, and it ends the loop; without this,
    // ZeroOrMore of a nullable child would never leave its position.
    if (o.end == q) {
      run.zero_width = true;
      return run;
    }
    r.append(std::move(o.results));
    run.end = o.end;
    ++run.count;
  }
  return run;
}

// A miss is the normal end of ZeroOrMore and OneOrMore, so only a too-deep failure is passed up;
// the stack guard's stop is never turned into a shorter success.
bool stopped(const std::optional<ParseOutcome>& failure) { return failure && failure->error.is_too_deep(); }

// Combine and SkipTo each give one token holding a copy of text[pos, end); with end == pos it is
// an empty token.
ParseOutcome text_token(const ParseContext& ctx, uint64_t pos, uint64_t end) {
  ParseResults r;
  r.push_back(Token::copy_of(std::string_view(ctx.text + pos, end - pos)));
  return ParseOutcome::success(end, std::move(r));
}

// SkipTo's scan: the first position from pos on where the target matches, passing over
// positions inside a character (from a pos inside one, only pos itself).
Match reference_skip(const ParserElement& target, const char* text, uint64_t length, uint64_t pos) {
  // From a pos inside a character only pos itself is tried; otherwise positions inside characters
  // are passed over, and p runs up to length inclusive, where a target that can be empty still
  // matches.
  const bool from_inside = is_inside_character(text, length, pos);
  for (uint64_t p = pos; p <= length; ++p) {
    if (p > pos && from_inside) break;
    if (p > pos && is_inside_character(text, length, p)) continue;
    const Match m = reference_match(target, text, length, p);
    // The match is placed where the target starts, not where it ends, so SkipTo's text stops
    // before the target: target "b" on "aab" from 0 is found at p=2, and the token is "aa".
    if (m.matched) return Match::at(p);
    // The stack guard's stop ends the scan at once, and no later position is tried.
    if (m.is_too_deep()) return m;
  }
  return Match::none();
}

ParseOutcome reference_parse(const ParserElement& e, ParseContext& ctx, uint64_t pos) {
  if (const auto* seq = dynamic_cast<const AndElement*>(&e)) {
    ParseResults r;
    uint64_t p = pos;
    for (const ElementRef& child : seq->exprs) {
      ParseOutcome o = reference_parse(*child, ctx, child_start(ctx, *child, p));
      // The first failing child's outcome is returned as it is, and the results gathered so far
      // are dropped.
      if (!o.ok) return o;
      r.append(std::move(o.results));
      p = o.end;
    }
    return ParseOutcome::success(p, std::move(r));
  }
  if (const auto* alt = dynamic_cast<const MatchFirstElement*>(&e)) {
    // With alternatives present, the failure returned is the last alternative's, not the furthest
    // one.
    if (alt->exprs.empty()) return own_failure("No match found", pos);
    ParseOutcome last;
    for (const ElementRef& a : alt->exprs) {
      last = reference_parse(*a, ctx, pos);
      if (last.ok || last.error.is_too_deep()) return last;
    }
    return last;
  }
  if (const auto* opt = dynamic_cast<const OptionalElement*>(&e)) {
    ParseOutcome o = reference_parse(*opt->expr, ctx, pos);
    // Any other miss makes Optional succeed at pos with no results.
    if (o.ok || o.error.is_too_deep()) return o;
    return ParseOutcome::success(pos);
  }
  if (const auto* zom = dynamic_cast<const ZeroOrMoreElement*>(&e)) {
    ParseResults r;
    Repetitions run = parse_repetitions(*zom->expr, ctx, pos, UINT64_MAX, r);
    if (stopped(run.failure)) return std::move(*run.failure);
    return ParseOutcome::success(run.end, std::move(r));
  }
  if (const auto* oom = dynamic_cast<const OneOrMoreElement*>(&e)) {
    ParseResults r;
    Repetitions run = parse_repetitions(*oom->expr, ctx, pos, UINT64_MAX, r);
    if (stopped(run.failure)) return std::move(*run.failure);
    // A count of 0 covers both a first miss and a first repetition that is zero-width, because
    // parse_repetitions counts neither.
    if (run.count == 0) return own_failure("Expected at least one match", pos);
    return ParseOutcome::success(run.end, std::move(r));
  }
  if (const auto* exactly = dynamic_cast<const ExactlyElement*>(&e)) {
    // A count of 0 succeeds at pos without running the child.
    if (exactly->count == 0) return ParseOutcome::success(pos);
    ParseResults r;
    Repetitions run = parse_repetitions(*exactly->expr, ctx, pos, exactly->count, r);
    // Unlike the other repetitions, any miss fails Exactly, too-deep or not, since all count
    // repetitions are required.
    if (run.failure) return std::move(*run.failure);
    if (run.zero_width) return own_failure("No progress in Exactly", run.at);
    return ParseOutcome::success(run.end, std::move(r));
  }
  if (const auto* group = dynamic_cast<const GroupElement*>(&e)) {
    ParseOutcome o = reference_parse(*group->expr, ctx, pos);
    if (!o.ok) return o;
    // The size is read before release_array hands the array to the group token.
    const uint64_t size = o.results.size();
    ParseResults r;
    r.push_back(Token::group(o.results.release_array(), size));
    return ParseOutcome::success(o.end, std::move(r));
  }
  if (const auto* suppress = dynamic_cast<const SuppressElement*>(&e)) {
    // Suppress runs the verdict road only, so it keeps the end and never builds results.
    const Match m = reference_match(*suppress->expr, ctx.text, ctx.length, pos);
    if (m.matched) return ParseOutcome::success(m.end);
    if (m.is_too_deep()) return nesting_too_deep(pos);
    return own_failure("Suppress: no match", pos);
  }
  if (const auto* combine = dynamic_cast<const CombineElement*>(&e)) {
    // Whitespace skipping is off for the inner parse and is restored before either return, so the
    // 0 never reaches the caller's context.
    const uint8_t saved = ctx.skip_whitespace;
    ctx.skip_whitespace = 0;
    ParseOutcome o = reference_parse(*combine->expr, ctx, pos);
    ctx.skip_whitespace = saved;
    if (!o.ok) return o;
    // An empty match gives an empty token even from inside a character. A non-empty one must start
    // on a boundary, and its end is widened to the next boundary so the token never cuts a
    // character.
    if (o.end == pos) return text_token(ctx, pos, pos);
    if (is_inside_character(ctx.text, ctx.length, pos))
      return own_failure("Combine: match starts inside a character", pos);
    return text_token(ctx, pos, next_character_boundary(ctx.text, ctx.length, o.end));
  }
  if (const auto* skip = dynamic_cast<const SkipToElement*>(&e)) {
    const Match m = reference_skip(*skip->expr, ctx.text, ctx.length, pos);
    // A too-deep stop is checked before a plain miss, so it becomes the nesting failure rather
    // than "target not found".
    if (m.is_too_deep()) return nesting_too_deep(pos);
    if (!m.matched) return own_failure("SkipTo: target not found", pos);
    return text_token(ctx, pos, m.end);
  }
  // Leaves and Forward fall through to production parse_impl, so below a Forward the production
  // roads run.
  return e.parse_impl(ctx, pos);
}

// ---- the verdict road -------------------------------------------------------------------

// The repetitions of try_match_at from p: a match with the end of the last one that
// consumed text, or the stack guard's stop.
Match match_repetitions(const ParserElement& child, const char* text, uint64_t length, uint64_t p, uint64_t limit,
                        uint64_t* count, bool* zero_width) {
  *count = 0;
  *zero_width = false;
  while (*count < limit) {
    const uint64_t q = child_start(text, length, child, p);
    const Match m = reference_match(child, text, length, q);
    if (m.is_too_deep()) return m;
    // A miss ends the run at p, the end of the last repetition that consumed text, rather than
    // failing; a zero-width repetition ends it the same way.
    if (!m.matched) return Match::at(p);
    if (m.end == q) {
      *zero_width = true;
      return Match::at(p);
    }
    p = m.end;
    ++*count;
  }
  return Match::at(p);
}

Match reference_match(const ParserElement& e, const char* text, uint64_t length, uint64_t pos) {
  // Scratch outputs for match_repetitions; only Exactly reads count.
  uint64_t count = 0;
  bool zero_width = false;
  if (const auto* seq = dynamic_cast<const AndElement*>(&e)) {
    uint64_t p = pos;
    for (const ElementRef& child : seq->exprs) {
      const Match m = reference_match(*child, text, length, child_start(text, length, *child, p));
      // Both a miss and a too-deep stop are returned unchanged.
      if (!m.matched) return m;
      p = m.end;
    }
    return Match::at(p);
  }
  if (const auto* alt = dynamic_cast<const MatchFirstElement*>(&e)) {
    for (const ElementRef& a : alt->exprs) {
      const Match m = reference_match(*a, text, length, pos);
      if (m.matched || m.is_too_deep()) return m;
    }
    // Every miss gives none with no message, and so does an empty alternation.
    return Match::none();
  }
  if (const auto* opt = dynamic_cast<const OptionalElement*>(&e)) {
    const Match m = reference_match(*opt->expr, text, length, pos);
    if (m.matched || m.is_too_deep()) return m;
    return Match::at(pos);
  }
  if (const auto* zom = dynamic_cast<const ZeroOrMoreElement*>(&e)) {
    return match_repetitions(*zom->expr, text, length, pos, UINT64_MAX, &count, &zero_width);
  }
  if (const auto* oom = dynamic_cast<const OneOrMoreElement*>(&e)) {
    // The first repetition is accepted even when it is zero-width.
    const Match first = reference_match(*oom->expr, text, length, child_start(text, length, *oom->expr, pos));
    if (!first.matched) return first;
    // The later repetitions start from the first one's end; if they stop at once, that end stands.
    return match_repetitions(*oom->expr, text, length, first.end, UINT64_MAX, &count, &zero_width);
  }
  if (const auto* exactly = dynamic_cast<const ExactlyElement*>(&e)) {
    if (exactly->count == 0) return Match::at(pos);
    const Match m = match_repetitions(*exactly->expr, text, length, pos, exactly->count, &count, &zero_width);
    // A short run fails: Exactly 3 of "a" on "aab" stops with count 2 and gives none. A too-deep
    // stop is unmatched and so is passed on as it is.
    if (!m.matched || count == exactly->count) return m;
    return Match::none();
  }
  if (const auto* group = dynamic_cast<const GroupElement*>(&e))
    return reference_match(*group->expr, text, length, pos);
  if (const auto* suppress = dynamic_cast<const SuppressElement*>(&e)) {
    return reference_match(*suppress->expr, text, length, pos);
  }
  if (dynamic_cast<const CombineElement*>(&e) != nullptr) {
    // Combine's verdict is worked out by the parse road on a fresh context with skip_whitespace 1,
    // keeping only the end and whether it stopped too deep. That end includes the widening to a
    // character boundary.
    ParseContext ctx{text, length, 1};
    const ParseOutcome o = reference_parse(e, ctx, pos);
    if (o.ok) return Match::at(o.end);
    return o.error.is_too_deep() ? Match::too_deep() : Match::none();
  }
  if (const auto* skip = dynamic_cast<const SkipToElement*>(&e)) return reference_skip(*skip->expr, text, length, pos);
  return e.try_match_at(text, length, pos);
}

std::string describe_outcome(const ParseOutcome& o) {
  // Failures are described by position and message, successes by end and results, so the
  // comparisons below cover messages too.
  if (!o.ok) return "fail@" + std::to_string(o.error.position) + ": " + std::string(o.error.message.view());
  return "end=" + std::to_string(o.end) + " " + testing::describe(o.results);
}

std::string describe_match(Match m) { return m.matched ? "end=" + std::to_string(m.end) : "none"; }

// Every road of `grammar` against the reference on `text` at every position; false after the
// fifth difference reported.
bool roads_equal_reference(const ParserElement& grammar, int g, const std::string& text, int& reported) {
  // Every position from 0 to the text's size is tried, including positions inside characters and
  // the end.
  for (uint64_t pos = 0; pos <= text.size(); ++pos) {
    ParseContext ctx{text.data(), text.size(), 1};
    const std::string expected = describe_outcome(reference_parse(grammar, ctx, pos));
    const std::string plain = testing::parse_at(grammar, text, pos);
    const std::string flat = testing::parse_into_at(grammar, text, pos);
    const std::string verdict = describe_match(grammar.try_match_at(text.data(), text.size(), pos));
    const std::string expected_verdict = describe_match(reference_match(grammar, text.data(), text.size(), pos));
    // Each difference raises reported, but only the first five are written out.
    if ((plain != expected || flat != expected || verdict != expected_verdict) && reported++ < 5) {
      ADD_FAILURE() << "grammar " << g << ", text '" << text << "' at " << pos << ": reference " << expected
                    << ", parse_impl " << plain << ", parse_into " << flat << "; reference verdict " << expected_verdict
                    << ", try_match_at " << verdict;
    }
  }
  // Once five differences are reported, this is false and the tests' loops stop making grammars.
  return reported < 5;
}

TEST(ReferenceRoads, ProductionRoadsGiveWhatTheReferenceGivesOnRandomGrammars) {
  // A fixed seed, so every run draws the same grammars and texts.
  testing::RandomGrammars random(20250301);
  int reported = 0;
  for (int g = 0; g < 3000 && reported < 5; ++g) {
    // Non-recursive grammars of depth 4, which the reference runs all the way down to the leaves.
    const ElementRef grammar = random.make(4, /*recursive=*/false);
    for (int t = 0; t < 20; ++t) roads_equal_reference(*grammar, g, random.text(), reported);
  }
}

// Recursive grammars: the reference runs down to each Forward, the production roads below it.
TEST(ReferenceRoads, ProductionRoadsGiveWhatTheReferenceGivesAboveForwards) {
  testing::RandomGrammars random(20250302);
  int reported = 0;
  for (int g = 0; g < 1000 && reported < 5; ++g) {
    // Recursive grammars of depth 3, with fewer grammars and texts than the non-recursive run.
    const ElementRef grammar = random.make(3);
    for (int t = 0; t < 10; ++t) roads_equal_reference(*grammar, g, random.text(), reported);
  }
}

// The alternation's first-byte table: many alternatives, each a Literal (matched in place)
// or another leaf, on texts over their first bytes.
TEST(ReferenceRoads, AlternationsOfManyLeavesGiveWhatTheReferenceGives) {
  testing::RandomGrammars random(20250303);
  int reported = 0;
  for (int g = 0; g < 2000 && reported < 5; ++g) {
    // Alternations made by make_alternation, compared on 20 texts each.
    const ElementRef grammar = random.make_alternation(2, /*recursive=*/false);
    for (int t = 0; t < 20; ++t) roads_equal_reference(*grammar, g, random.text(), reported);
  }
}

}  // namespace
}  // namespace vantorel
