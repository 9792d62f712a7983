// The parser of the regular-expression dialect. It reads the wrapped pattern character by
// character with two explicit stacks (groups and bracket classes), so no input nests the C++
// stack; verbose mode skips whitespace and comments at exactly the points the dialect does.
// After a successful parse the tree's depth is checked against the nesting limit.
#include "regex/parse.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

// Accepts ASCII hexadecimal digits in either case.
bool is_hex(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a digit that is_hex accepts. Uppercase letters fall between '9' and 'a', so they reach
// the last line: 'C' gives 12.
uint32_t hex_value(uint32_t c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters with a syntactic role somewhere in the dialect, including the class operators '&',
// '-' and '~'; each of them may be escaped to stand for itself.
bool is_meta(uint32_t c) {
  switch (c) {
    // clang-format off
    case '\\': case '.': case '+': case '*': case '?': case '(': case ')': case '|': case '[': case ']':
    case '{': case '}': case '^': case '$': case '#': case '&': case '-': case '~':
      // clang-format on
      return true;
    default: return false;
  }
}

// An escape of an ASCII character that is neither a letter, a digit, '<' nor '>' stands for
// the character itself; letters and digits are reserved for escape sequences.
bool is_escapeable(uint32_t c) {
  if (is_meta(c)) return true;
  // Non-ASCII characters are refused here, so an escaped one goes on to the escape switch and
  // fails there as unrecognized.
  if (c >= 0x80) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  return c != '<' && c != '>';
}

// The parse's work per node of the tree, in the meter's units (one per character read).
constexpr uint64_t kNodeWork = 32;

// Builds the tree into ast.nodes while reading ast.chars. Nodes link to each other by index, and a
// Node& taken from node() may be invalidated once add grows the array.
class Parser {
 public:
  // Node 0 is the spare Empty node that a failed step returns in place of a real index.
  Parser(Ast& ast, WorkMeter& meter) : ast_(ast), chars_(ast.chars), meter_(meter) {
    add_leaf(NodeKind::Empty, {0, 0});
  }

  uint32_t run() {
    // The concatenation being built for the innermost open group, or for the top level. The
    // concatenations it sits in wait in groups_ until their ')' arrives.
    ConcatB concat{{}, pos_};
    // The loop ends at the end of the text or once an error is recorded.
    while (!error_) {
      bump_space();
      if (eof()) break;
      switch (ch()) {
        case '(': concat = push_group(std::move(concat)); break;
        case ')': concat = pop_group(std::move(concat)); break;
        case '|': concat = push_alternate(std::move(concat)); break;
        case '[': concat.items.push_back(parse_set_class()); break;
        // ?, * and + take the same path as counted repetitions: 0 to 1, 0 and up, and 1 and up.
        case '?': concat = parse_uncounted_repetition(std::move(concat), 0, 1, false); break;
        case '*': concat = parse_uncounted_repetition(std::move(concat), 0, 0, true); break;
        case '+': concat = parse_uncounted_repetition(std::move(concat), 1, 0, true); break;
        case '{': concat = parse_counted_repetition(std::move(concat)); break;
        default: concat.items.push_back(parse_primitive()); break;
      }
    }
    // The root is 0, the spare Empty node, when parsing failed.
    if (error_) return 0;
    // Closes the top level, which also reports any group still open.
    return pop_group_end(std::move(concat));
  }

  // The first error met, if any.
  [[nodiscard]] const std::optional<SyntaxError>& error() const { return error_; }

 private:
  // The items of one concatenation in order, with the position where it began, which is used as
  // the start of its span.
  struct ConcatB {
    std::vector<uint32_t> items;
    uint32_t start = 0;
  };
  // One stack entry per open group, plus one for an alternation met inside it. The alternation
  // entry sits right above the group (or top level) that holds it, and pop_group and pop_group_end
  // remove both.
  struct GroupState {
    bool is_alternation = false;
    ConcatB concat;                  // group: the concatenation around the group
    uint32_t group = 0;              // group: the Group node being built
    bool ignore_whitespace = false;  // group: the verbose state to restore at its end
    uint32_t alternation = 0;        // alternation: the Alternation node being built
  };
  // One stack entry per open bracket class, plus one per binary class operator waiting for its
  // right operand. The open entry saves the union of the class around it, to be restored when this
  // class closes.
  struct ClassState {
    bool is_op = false;
    std::vector<uint32_t> union_items;  // open: the union of the enclosing class
    uint32_t union_start = 0;
    uint32_t set = 0;  // open: the Bracketed node of this class
    uint8_t op = 0;    // op: its kind
    uint32_t lhs = 0;  // op: its left operand
  };

  // ---- characters ----
  [[nodiscard]] bool eof() const { return pos_ >= chars_.size(); }
  [[nodiscard]] uint32_t ch() const { return chars_[pos_]; }
  // Returns whether a character remains after the step, so a step onto the end returns false even
  // though it moved: at the last character, pos_ becomes chars_.size() and the result is false.
  bool bump() {
    if (eof()) return false;
    ++pos_;
    return !eof();
  }
  // Moves past prefix only when all of it matches; a partial match leaves pos_ where it was.
  bool bump_if(std::string_view prefix) {
    if (pos_ + prefix.size() > chars_.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
      if (chars_[pos_ + k] != static_cast<unsigned char>(prefix[k])) return false;
    }
    pos_ += static_cast<uint32_t>(prefix.size());
    return true;
  }
  [[nodiscard]] bool starts_with(std::string_view prefix) const {
    if (pos_ + prefix.size() > chars_.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
      if (chars_[pos_ + k] != static_cast<unsigned char>(prefix[k])) return false;
    }
    return true;
  }
  // The character right after the current one, or nullopt when there is none.
  [[nodiscard]] std::optional<uint32_t> peek() const {
    if (pos_ + 1 >= chars_.size()) return std::nullopt;
    return chars_[pos_ + 1];
  }
  // The next character after the current one, skipping whitespace in verbose mode.
  [[nodiscard]] std::optional<uint32_t> peek_space() const {
    // Outside verbose mode this is simply the next character.
    if (!ignore_ws_) return peek();
    if (eof()) return std::nullopt;
    uint32_t start = pos_ + 1;
    bool in_comment = false;
    for (uint32_t i = pos_ + 1; i < chars_.size(); ++i) {
      const uint32_t c = chars_[i];
      if (is_unicode_white_space(c)) continue;
      if (!in_comment && c == '#') {
        in_comment = true;
      } else if (in_comment && c == '\n') {
        in_comment = false;
      } else {
        start = i;
        break;
      }
    }
    // Only skippable text remains.
    if (start >= chars_.size()) return std::nullopt;
    return chars_[start];
  }
  // In verbose mode: skips whitespace and # comments (to the end of the line).
  void bump_space() {
    // Outside verbose mode, whitespace and '#' are ordinary characters, which parse_primitive
    // reads as literals.
    if (!ignore_ws_) return;
    while (!eof()) {
      if (is_unicode_white_space(ch())) {
        bump();
      } else if (ch() == '#') {
        bump();
        while (!eof()) {
          const uint32_t c = ch();
          // A comment ends after its line feed, or at the end of the text.
          bump();
          if (c == '\n') break;
        }
      } else {
        break;
      }
    }
  }
  // Steps once, then skips verbose whitespace; returns whether a character remains to be read.
  bool bump_and_bump_space() {
    if (!bump()) return false;
    bump_space();
    return !eof();
  }
  // The current character's span. It is empty at the end of the text, so an error span never
  // passes the last position.
  [[nodiscard]] Span span_char() const { return {pos_, eof() ? pos_ : pos_ + 1}; }
  [[nodiscard]] Span here() const { return {pos_, pos_}; }

  // A failed step: the first error is kept and every step after it returns at once, with
  // this value standing for whatever it would have returned (node 0 is a spare Empty node).
  struct Failed {
    operator uint32_t() const { return 0; }
    template <class T>
    operator std::optional<T>() const {
      return std::nullopt;
    }
    operator FlagChange() const { return {}; }
    operator ConcatB() const { return {}; }
  };
  // Only the first error is kept, so failures met while unwinding leave error_ untouched.
  Failed fail(Span span, ErrorCode code) {
    if (!error_) error_ = SyntaxError{code, span, false, {}};
    return {};
  }
  // Works like fail, with a second span such as the earlier occurrence of a duplicate name or
  // flag.
  Failed fail2(Span span, Span aux, ErrorCode code) {
    if (!error_) error_ = SyntaxError{code, span, true, aux};
    return {};
  }

  // The parse is linear in the text, so the compilation's budget always allows it: the count
  // only records the work (a refusal would show in the meter, and the caller refuses then).
  uint32_t add(Node node) {
    (void)meter_.charge(kNodeWork);
    ast_.nodes.push_back(std::move(node));
    // The new node's index, one past every node built before it.
    return static_cast<uint32_t>(ast_.nodes.size() - 1);
  }
  uint32_t add_leaf(NodeKind kind, Span span, uint8_t sub = 0) {
    Node n;
    n.kind = kind;
    n.span = span;
    n.sub = sub;
    return add(std::move(n));
  }
  Node& node(uint32_t i) { return ast_.nodes[i]; }

  // Turns a finished concatenation into one node and moves its items out. No items give a fresh
  // Empty node spanning the place (the right side of "a|"), one item is returned as it is, and
  // more become a Concat.
  uint32_t concat_into_ast(ConcatB& c, uint32_t end) {
    if (c.items.empty()) return add_leaf(NodeKind::Empty, {c.start, end});
    if (c.items.size() == 1) return c.items[0];
    Node n;
    n.kind = NodeKind::Concat;
    n.span = {c.start, end};
    n.kids = std::move(c.items);
    return add(std::move(n));
  }

  // ---- groups and alternation ----
  ConcatB push_alternate(ConcatB concat) {
    // The branch ends at the '|', which is not part of it.
    const uint32_t end = pos_;
    const uint32_t start = concat.start;
    const uint32_t branch = concat_into_ast(concat, end);
    // A later '|' of the same group adds its branch to the alternation already open; the first '|'
    // opens the alternation with its left branch.
    if (!groups_.empty() && groups_.back().is_alternation) {
      node(groups_.back().alternation).kids.push_back(branch);
    } else {
      Node alt;
      alt.kind = NodeKind::Alternation;
      alt.span = {start, end};
      alt.kids.push_back(branch);
      GroupState st;
      st.is_alternation = true;
      st.alternation = add(std::move(alt));
      groups_.push_back(std::move(st));
    }
    // The next branch starts after the '|'.
    bump();
    return ConcatB{{}, pos_};
  }

  ConcatB push_group(ConcatB concat) {
    // The group's span starts as the '(' alone and is extended to the ')' when the group closes.
    const Span open = span_char();
    bump();
    bump_space();
    // Checked after skipping verbose whitespace, so "( ?=" is caught too; the error covers the '('
    // through the '?'.
    if (starts_with("?=") || starts_with("?!") || starts_with("?<=") || starts_with("?<!")) {
      return fail({open.start, span_char().end}, ErrorCode::LookAround);
    }
    const uint32_t inner = pos_;
    Node g;
    g.kind = NodeKind::Group;
    g.span = open;
    if (bump_if("?P<") || bump_if("?<")) {
      parse_capture_name();
      if (error_) return Failed{};
    } else if (bump_if("?")) {
      // "(?" at the end of the text.
      if (eof()) return fail(open, ErrorCode::UnclosedGroup);
      FlagChange flags = parse_flags();
      if (error_) return Failed{};
      // parse_flags stops only at ':' or ')', so end_char is one of them.
      const uint32_t end_char = ch();
      bump();
      // A flag-only item such as "(?i)" becomes a Flags node in the current concatenation. An x in
      // it switches verbose mode until the enclosing group closes and restores the state it saved,
      // or to the end of the text at the top level.
      if (end_char == ')') {
        // (?) is not an empty flag group: it reads as a repetition operator with nothing before it.
        if (flags.on == 0 && flags.off == 0 && !saw_flag_item_)
          return fail({inner, inner + 1}, ErrorCode::MissingRepetitionOperand);
        if (flags.on & kFlagX) ignore_ws_ = true;
        if (flags.off & kFlagX) ignore_ws_ = false;
        Node f;
        f.kind = NodeKind::Flags;
        f.span = {open.start, pos_};
        f.flags = flags;
        concat.items.push_back(add(std::move(f)));
        return concat;
      }
      // The group form "(?flags:...)": the flags apply inside the group.
      g.flags = flags;
    }
    GroupState st;
    st.concat = std::move(concat);
    // The verbose state outside the group, restored by pop_group so that "(?x:...)" affects only
    // its own contents.
    st.ignore_whitespace = ignore_ws_;
    if (g.flags.on & kFlagX) ignore_ws_ = true;
    if (g.flags.off & kFlagX) ignore_ws_ = false;
    st.group = add(std::move(g));
    groups_.push_back(std::move(st));
    return ConcatB{{}, pos_};
  }

  // Reads a name up to '>' and leaves pos_ after it. On failure it only records the error, which
  // the caller checks.
  void parse_capture_name() {
    if (eof()) {
      fail(here(), ErrorCode::UnclosedGroup);
      return;
    }
    const uint32_t start = pos_;
    while (true) {
      if (ch() == '>') break;
      const uint32_t c = ch();
      const bool first = pos_ == start;
      // The first character must be '_' or a name start as is_group_name_char decides; later
      // characters may also be '.', '[' or ']'.
      const bool ok = c == '_' || is_group_name_char(c, first) || (!first && (c == '.' || c == '[' || c == ']'));
      if (!ok) {
        fail(span_char(), ErrorCode::InvalidGroupNameChar);
        return;
      }
      // Running off the end leaves the loop at the end of the text, which is then reported below
      // as an unclosed name.
      if (!bump()) break;
    }
    const uint32_t end = pos_;
    if (eof()) {
      fail({start, end}, ErrorCode::UnclosedGroupName);
      return;
    }
    bump();  // '>'
    // "(?<>" reaches here with an empty name.
    if (end == start) {
      fail({start, start}, ErrorCode::EmptyGroupName);
      return;
    }
    // Names are looked up by hash, so that many groups cost linear time.
    (void)meter_.charge(end - start);
    std::u32string name(chars_.begin() + start, chars_.begin() + end);
    // try_emplace keeps the first place of each name, so a duplicate's error points at both the
    // new name and the first one.
    auto [prior, fresh] = names_.try_emplace(std::move(name), Span{start, end});
    if (!fresh) fail2({start, end}, prior->second, ErrorCode::DuplicateGroupName);
  }

  FlagChange parse_flags() {
    FlagChange flags;
    // Reset for each flag group; push_group reads it to tell "(?)" apart from a group that held
    // items.
    saw_flag_item_ = false;
    // Items in order, to find the first occurrence of a duplicate.
    std::vector<std::pair<uint32_t, Span>> items;  // flag char ('-' for the negation) and its span
    std::optional<Span> last_negation;
    bool negate = false;
    // push_group checked that a character remains, and each step below stops at the end, so ch()
    // is not read past the text.
    while (ch() != ':' && ch() != ')') {
      const uint32_t c = ch();
      if (c == '-') {
        last_negation = span_char();
        // A second '-', as in "(?i-m-s)", fails with the first '-' as the second span.
        for (const auto& [k, sp] : items) {
          if (k == '-') return fail2(span_char(), sp, ErrorCode::RepeatedFlagNegation);
        }
        negate = true;
      } else {
        last_negation.reset();
        uint8_t bit = 0;
        switch (c) {
          case 'i': bit = kFlagI; break;
          case 'm': bit = kFlagM; break;
          case 's': bit = kFlagS; break;
          case 'U': bit = kFlagU; break;
          case 'u': bit = kFlagUni; break;
          case 'R': bit = kFlagR; break;
          case 'x': bit = kFlagX; break;
          default: return fail(span_char(), ErrorCode::UnrecognizedFlag);
        }
        for (const auto& [k, sp] : items) {
          // Both "(?ii)" and "(?i-i)" fail here, since items records a flag whether it was set or
          // cleared.
          if (k == c) return fail2(span_char(), sp, ErrorCode::DuplicateFlag);
        }
        if (negate) {
          flags.off |= bit;
        } else {
          flags.on |= bit;
        }
      }
      // '-' is recorded too, so that a later '-' finds it above.
      items.emplace_back(c, span_char());
      saw_flag_item_ = true;
      // The flag group reached the end of the text before a ':' or ')'.
      if (!bump()) return fail(here(), ErrorCode::UnclosedFlags);
    }
    // A '-' with no flag after it fails, as in "(?i-)" or "(?-:"; any flag after a '-' clears
    // last_negation.
    if (last_negation) return fail(*last_negation, ErrorCode::DanglingFlagNegation);
    return flags;
  }

  // Closes the innermost group at ')'. The concatenation read since the group's last '|' (or its
  // start) becomes its content, and the group joins the concatenation it interrupted.
  ConcatB pop_group(ConcatB group_concat) {
    if (groups_.empty()) return fail(span_char(), ErrorCode::UnopenedGroup);
    std::optional<uint32_t> alt;
    if (groups_.back().is_alternation) {
      alt = groups_.back().alternation;
      groups_.pop_back();
      // An alternation that is in no group, as in "a|b)", has no '(' to match.
      if (groups_.empty() || groups_.back().is_alternation) return fail(span_char(), ErrorCode::UnopenedGroup);
    }
    GroupState st = std::move(groups_.back());
    groups_.pop_back();
    ignore_ws_ = st.ignore_whitespace;
    const uint32_t concat_end = pos_;
    // Steps past the ')', so the group's span ends after it.
    bump();
    const uint32_t content = concat_into_ast(group_concat, concat_end);
    uint32_t child = content;
    // With a '|' inside, the final branch is added and the alternation becomes the group's only
    // child.
    if (alt) {
      node(*alt).kids.push_back(content);
      node(*alt).span.end = concat_end;
      child = *alt;
    }
    node(st.group).span.end = pos_;
    node(st.group).kids.push_back(child);
    st.concat.items.push_back(st.group);
    return std::move(st.concat);
  }

  // At the end of the text, the root is either the top-level concatenation or the top-level
  // alternation with its final branch.
  uint32_t pop_group_end(ConcatB concat) {
    const uint32_t end = pos_;
    uint32_t result;
    if (groups_.empty()) {
      result = concat_into_ast(concat, end);
    } else if (groups_.back().is_alternation) {
      const uint32_t alt = groups_.back().alternation;
      groups_.pop_back();
      // The branch is built first: building it can grow the node array under a reference.
      const uint32_t branch = concat_into_ast(concat, end);
      node(alt).kids.push_back(branch);
      node(alt).span.end = end;
      result = alt;
    } else {
      // The innermost open group is reported at its '('.
      return fail(node(groups_.back().group).span, ErrorCode::UnclosedGroup);
    }
    // An alternation inside a group that is still open, as in "(a|b", is reported at that group.
    if (!groups_.empty()) return fail(node(groups_.back().group).span, ErrorCode::UnclosedGroup);
    return result;
  }

  // ---- repetition ----
  uint32_t take_operand(ConcatB& concat) {
    // A repetition operator needs an item before it, so "*a" and "a|*" fail here.
    if (concat.items.empty()) return fail(span_char(), ErrorCode::MissingRepetitionOperand);
    const uint32_t operand = concat.items.back();
    const NodeKind k = node(operand).kind;
    // A flag item is no operand, so "(?i)*" fails.
    if (k == NodeKind::Empty || k == NodeKind::Flags) return fail(span_char(), ErrorCode::MissingRepetitionOperand);
    // The operand is taken out and comes back wrapped in the repetition.
    concat.items.pop_back();
    return operand;
  }

  ConcatB parse_uncounted_repetition(ConcatB concat, uint32_t min, uint32_t max, bool unbounded) {
    const uint32_t operand = take_operand(concat);
    if (error_) return Failed{};
    bool greedy = true;
    // A '?' right after the operator makes it lazy. Unlike counted repetition, no verbose
    // whitespace is skipped between the two.
    if (bump() && ch() == '?') {
      greedy = false;
      bump();
    }
    return push_repetition(std::move(concat), operand, min, max, unbounded, greedy);
  }

  // Appends the repetition of `operand` that ends here to `concat`.
  ConcatB push_repetition(ConcatB concat, uint32_t operand, uint32_t min, uint32_t max, bool unbounded, bool greedy) {
    Node r;
    r.kind = NodeKind::Repetition;
    // The repetition spans from its operand's start through the operator and any lazy '?'.
    r.span = {node(operand).span.start, pos_};
    r.min = min;
    r.max = max;
    r.unbounded = unbounded;
    r.greedy = greedy;
    r.kids.push_back(operand);
    concat.items.push_back(add(std::move(r)));
    return concat;
  }

  // A decimal with whitespace allowed around it (in every mode).
  uint32_t parse_decimal() {
    while (!eof() && is_unicode_white_space(ch())) bump();
    const uint32_t start = pos_;
    uint64_t value = 0;
    bool digits = false;
    bool overflow = false;
    // Inside the digits, verbose mode also skips whitespace and comments, so with x set "1 0"
    // reads as 10.
    while (!eof() && ch() >= '0' && ch() <= '9') {
      digits = true;
      value = value * 10 + (ch() - '0');
      // Once too large, the value is pinned at 2^32 so the next multiplication cannot overflow 64
      // bits: 4294967296 * 10 + 9 still fits, and is then pinned again.
      if (value > 0xFFFFFFFFull) {
        overflow = true;
        value = 0xFFFFFFFFull + 1;
      }
      bump_and_bump_space();
    }
    const Span span{start, pos_};
    while (!eof() && is_unicode_white_space(ch())) bump_and_bump_space();
    // For "a{,3}" there are no digits, and the error span is empty at the ','.
    if (!digits) return fail(span, ErrorCode::DecimalExpected);
    if (overflow) return fail(span, ErrorCode::DecimalTooLarge);
    return static_cast<uint32_t>(value);
  }

  ConcatB parse_counted_repetition(ConcatB concat) {
    // start is the '{', so error spans cover as much of the operator as has been read.
    const uint32_t start = pos_;
    const uint32_t operand = take_operand(concat);
    if (error_) return Failed{};
    // "a{" at the end of the text.
    if (!bump_and_bump_space()) return fail({start, pos_}, ErrorCode::UnclosedCountedRepetition);
    const uint32_t lo = parse_decimal();
    if (error_) return Failed{};
    uint32_t hi = lo;
    bool unbounded = false;
    if (eof()) return fail({start, pos_}, ErrorCode::UnclosedCountedRepetition);
    // Without a comma, "{3}" keeps hi = lo, an exact count.
    if (ch() == ',') {
      if (!bump_and_bump_space()) return fail({start, pos_}, ErrorCode::UnclosedCountedRepetition);
      // "{2,}" leaves hi at lo and sets unbounded instead.
      if (ch() != '}') {
        hi = parse_decimal();
        if (error_) return Failed{};
      } else {
        unbounded = true;
      }
    }
    // Anything but '}' after the counts, or the end of the text, leaves the operator unclosed, as
    // in "a{2,3" or "a{2x}".
    if (eof() || ch() != '}') return fail({start, pos_}, ErrorCode::UnclosedCountedRepetition);
    bool greedy = true;
    if (bump_and_bump_space() && ch() == '?') {
      greedy = false;
      bump_and_bump_space();
    }
    const Span op_span{start, pos_};
    // Checked only after the whole operator is read, so the span covers all of it: "a{3,2}" fails
    // from the '{' through the '}' and any lazy '?'.
    if (!unbounded && lo > hi) return fail(op_span, ErrorCode::InvalidRepetitionRange);
    return push_repetition(std::move(concat), operand, lo, hi, unbounded, greedy);
  }

  // ---- primitives and escapes ----
  uint32_t parse_primitive() {
    // Reached for any character that run() does not treat as structure; '#' and whitespace outside
    // verbose mode end up as literals here.
    const uint32_t c = ch();
    if (c == '\\') return parse_escape();
    const Span sp = span_char();
    bump();
    // '^' and '$' are line assertions; what a line means depends on the flags in force, which are
    // read elsewhere.
    if (c == '.') return add_leaf(NodeKind::Dot, sp);
    if (c == '^') return add_leaf(NodeKind::Assertion, sp, static_cast<uint8_t>(AssertKind::StartLine));
    if (c == '$') return add_leaf(NodeKind::Assertion, sp, static_cast<uint8_t>(AssertKind::EndLine));
    Node n;
    n.kind = NodeKind::Literal;
    n.span = sp;
    n.c = c;
    return add(std::move(n));
  }

  // hex_byte marks a literal written as a fixed-width \x escape; parse_set_class_range carries the
  // mark into class ranges.
  uint32_t literal(Span span, uint32_t c, bool hex_byte = false) {
    Node n;
    n.kind = NodeKind::Literal;
    n.span = span;
    n.c = c;
    n.hex_byte = hex_byte;
    return add(std::move(n));
  }

  // Starts at the backslash. The escaped character decides the form, and each form's span starts
  // at the backslash.
  uint32_t parse_escape() {
    const uint32_t start = pos_;
    // A lone backslash at the end of the text.
    if (!bump()) return fail({start, pos_}, ErrorCode::IncompleteEscape);
    const uint32_t c = ch();
    // Digits are refused as backreferences, with a span over the backslash and the digit.
    if (c >= '0' && c <= '9') return fail({start, span_char().end}, ErrorCode::Backreference);
    if (c == 'x' || c == 'u' || c == 'U') {
      const uint32_t lit = parse_hex();
      if (error_) return Failed{};
      // parse_hex set the span from its digits; it is widened back to the backslash.
      node(lit).span.start = start;
      return lit;
    }
    if (c == 'p' || c == 'P') {
      const uint32_t cls = parse_unicode_class();
      if (error_) return Failed{};
      node(cls).span.start = start;
      return cls;
    }
    if (c == 'd' || c == 's' || c == 'w' || c == 'D' || c == 'S' || c == 'W') {
      bump();
      Node n;
      n.kind = NodeKind::Perl;
      n.span = {start, pos_};
      // Uppercase letters come before 'a' in ASCII, so \D, \S and \W are the negated forms.
      n.negated = c < 'a';
      // Setting bit 0x20 lowercases an ASCII letter: 'D' (0x44) becomes 'd' (0x64).
      const uint32_t lower = c | 0x20u;
      n.sub = static_cast<uint8_t>(lower == 'd' ? PerlKind::Digit : lower == 's' ? PerlKind::Space : PerlKind::Word);
      return add(std::move(n));
    }
    // Each remaining form is one character long.
    bump();
    const Span span{start, pos_};
    // Punctuation and symbols such as "\." or "\~" stand for themselves; letters fall through to
    // the switch.
    if (is_escapeable(c)) return literal(span, c);
    auto assertion = [&](AssertKind k) { return add_leaf(NodeKind::Assertion, span, static_cast<uint8_t>(k)); };
    switch (c) {
      // The C control escapes: bell, form feed, tab, line feed, carriage return and vertical tab.
      case 'a': return literal(span, 7);
      case 'f': return literal(span, 12);
      case 't': return literal(span, 9);
      case 'n': return literal(span, 10);
      case 'r': return literal(span, 13);
      case 'v': return literal(span, 11);
      case 'A': return assertion(AssertKind::StartText);
      case 'z': return assertion(AssertKind::EndText);
      case 'B': return assertion(AssertKind::NotWordBoundary);
      case '<': return assertion(AssertKind::WordStart);
      case '>': return assertion(AssertKind::WordEnd);
      case 'b': {
        AssertKind kind = AssertKind::WordBoundary;
        Span sp = span;
        // "\b{" is either a special word boundary or a counted repetition of \b. The helper
        // decides, and in the second case it rewinds to the '{'.
        if (!eof() && ch() == '{') {
          const std::optional<AssertKind> special = maybe_parse_special_word_boundary(start);
          if (error_) return Failed{};
          if (special) {
            kind = *special;
            sp.end = pos_;
          }
        }
        return add_leaf(NodeKind::Assertion, sp, static_cast<uint8_t>(kind));
      }
      default: return fail(span, ErrorCode::UnrecognizedEscape);
    }
  }

  // Entered at the '{' after \b; wb_start is the backslash, used for the span of an incomplete
  // form.
  std::optional<AssertKind> maybe_parse_special_word_boundary(uint32_t wb_start) {
    auto valid = [](uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; };
    const uint32_t start = pos_;
    // "\b{" at the end of the text.
    if (!bump_and_bump_space()) return fail({wb_start, pos_}, ErrorCode::IncompleteSpecialWordBoundary);
    const uint32_t contents = pos_;
    if (!valid(ch())) {
      pos_ = start;  // not a special word boundary: a counted repetition of \b
      return std::nullopt;
    }
    std::string word;
    // Letters and '-' are gathered with verbose whitespace skipped, so with x set "start - half"
    // reads as start-half.
    while (!eof() && valid(ch())) {
      word.push_back(static_cast<char>(ch()));
      bump_and_bump_space();
    }
    // The word must be followed by '}', so "\b{start" and "\b{start2}" fail here.
    if (eof() || ch() != '}') return fail({start, pos_}, ErrorCode::UnclosedSpecialWordBoundary);
    const uint32_t end = pos_;
    bump();
    if (word == "start") return AssertKind::WordStart;
    if (word == "end") return AssertKind::WordEnd;
    if (word == "start-half") return AssertKind::WordStartHalf;
    if (word == "end-half") return AssertKind::WordEndHalf;
    // An unknown word such as "\b{foo}" fails with a span over the word alone.
    return fail({contents, end}, ErrorCode::UnrecognizedSpecialWordBoundary);
  }

  uint32_t parse_hex() {
    const uint32_t kind = ch();
    const uint32_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
    if (!bump_and_bump_space()) return fail(here(), ErrorCode::IncompleteEscape);
    // The braced form takes any number of digits, with verbose whitespace allowed among them.
    if (ch() == '{') {
      const uint32_t brace = pos_;
      const uint32_t start = pos_ + 1;
      uint64_t value = 0;
      bool any = false;
      while (bump_and_bump_space() && ch() != '}') {
        if (!is_hex(ch())) return fail(span_char(), ErrorCode::InvalidHexDigit);
        any = true;
        value = value * 16 + hex_value(ch());
        // Pinned just past 32 bits as in parse_decimal, so a long input cannot overflow; the
        // scalar check below then refuses the pinned value.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;
      }
      // No '}' came before the end of the text.
      if (eof()) return fail({brace, pos_}, ErrorCode::IncompleteEscape);
      const uint32_t end = pos_;
      bump_and_bump_space();
      // "\x{}" has no digits.
      if (!any) return fail({brace, pos_}, ErrorCode::EmptyHexEscape);
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return fail({start, end}, ErrorCode::HexNotScalarValue);
      }
      // The braced form is not marked hex_byte, whichever letter introduced it.
      return literal({start, pos_}, static_cast<uint32_t>(value));
    }
    const uint32_t start = pos_;
    uint64_t value = 0;
    for (uint32_t i = 0; i < digits; ++i) {
      // Each digit after the first needs a step, and running out before the count is reached is an
      // incomplete escape, as in "\x4".
      if (i > 0 && !bump_and_bump_space()) return fail(here(), ErrorCode::IncompleteEscape);
      if (!is_hex(ch())) return fail(span_char(), ErrorCode::InvalidHexDigit);
      value = value * 16 + hex_value(ch());
    }
    // Steps past the last digit.
    bump_and_bump_space();
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return fail({start, pos_}, ErrorCode::HexNotScalarValue);
    }
    return literal({start, pos_}, static_cast<uint32_t>(value), kind == 'x');
  }

  uint32_t parse_unicode_class() {
    // \P is the negated form; "!=" inside the braces flips the negation once more below.
    const bool negated = ch() == 'P';
    // "\p" at the end of the text.
    if (!bump_and_bump_space()) return fail(here(), ErrorCode::IncompleteEscape);
    Node n;
    n.kind = NodeKind::Unicode;
    n.negated = negated;
    if (ch() == '{') {
      const uint32_t start = pos_ + 1;
      std::string text;
      while (bump_and_bump_space() && ch() != '}') append_utf8(text, ch());
      if (eof()) return fail(here(), ErrorCode::IncompleteEscape);
      bump();
      size_t at;
      // "name!=value" is read as the negation of "name=value", so \p{sc!=Greek} builds the same
      // node as \P{sc=Greek}.
      if ((at = text.find("!=")) != std::string::npos) {
        n.sub = static_cast<uint8_t>(UnicodeForm::NamedValue);
        n.negated = !n.negated;
        n.name = text.substr(0, at);
        n.value = text.substr(at + 2);
      } else if ((at = text.find(':')) != std::string::npos || (at = text.find('=')) != std::string::npos) {
        n.sub = static_cast<uint8_t>(UnicodeForm::NamedValue);
        n.name = text.substr(0, at);
        n.value = text.substr(at + 1);
      } else {
        n.sub = static_cast<uint8_t>(UnicodeForm::Named);
        n.name = std::move(text);
      }
      // The span starts after the '{'; parse_escape widens it to the backslash.
      n.span = {start, pos_};
    } else {
      const uint32_t start = pos_;
      const uint32_t c = ch();
      // An escape cannot be a one-letter class name.
      if (c == '\\') return fail(span_char(), ErrorCode::InvalidUnicodeClass);
      bump_and_bump_space();
      // The one-letter form takes any single character, as in \pL.
      n.sub = static_cast<uint8_t>(UnicodeForm::OneLetter);
      append_utf8(n.name, c);
      n.span = {start, pos_};
    }
    return add(std::move(n));
  }

  // ---- bracket classes ----
  Failed unclosed_class() {
    // The error points at the innermost open bracket, skipping operator entries. Its span is the
    // '[' with any '^' and leading literals, as push_class_open set it.
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it) {
      if (!it->is_op) return fail(node(it->set).span, ErrorCode::UnclosedClass);
    }
    return fail(here(), ErrorCode::UnclosedClass);
  }

  // Works like concat_into_ast for a class's members: none give ClassEmpty, one stays as it is,
  // and more become a ClassUnion.
  uint32_t union_into_item(std::vector<uint32_t>& items, uint32_t start, uint32_t end) {
    if (items.empty()) return add_leaf(NodeKind::ClassEmpty, {start, end});
    if (items.size() == 1) return items[0];
    Node u;
    u.kind = NodeKind::ClassUnion;
    u.span = {start, end};
    u.kids = std::move(items);
    return add(std::move(u));
  }

  // Entered at '['. classes_ is empty then, so the first '[' always opens a class, and the loop
  // runs until that outermost class closes.
  uint32_t parse_set_class() {
    std::vector<uint32_t> items;
    uint32_t union_start = pos_;
    while (!error_) {
      bump_space();
      if (eof()) return unclosed_class();
      const uint32_t c = ch();
      if (c == '[') {
        // Only inside an open class can '[' start an ASCII class such as "[:alpha:]"; otherwise it
        // opens a nested class.
        if (!classes_.empty()) {
          if (auto ascii = maybe_parse_ascii_class()) {
            items.push_back(*ascii);
            continue;
          }
        }
        push_class_open(items, union_start);
      } else if (c == ']') {
        if (auto done = pop_class(items, union_start)) return *done;
      } else if (c == '&' && peek() == '&') {
        pos_ += 2;
        push_class_op(ClassOpKind::Intersection, items, union_start);
      } else if (c == '-' && peek() == '-') {
        pos_ += 2;
        push_class_op(ClassOpKind::Difference, items, union_start);
      } else if (c == '~' && peek() == '~') {
        pos_ += 2;
        push_class_op(ClassOpKind::SymmetricDifference, items, union_start);
      } else {
        items.push_back(parse_set_class_range());
      }
    }
    // Reached only after an error.
    return Failed{};
  }

  // The current character as a literal member of a class (the position does not move).
  uint32_t class_literal_here() {
    // Used for the leading '-' and ']' literals; push_class_open steps past them itself.
    Node lit;
    lit.kind = NodeKind::ClassLiteral;
    lit.span = span_char();
    lit.c = ch();
    return add(std::move(lit));
  }

  // Opens a class at '['. The enclosing union's items and start move into the new stack entry, and
  // items and union_start come back holding the new class's leading literals.
  void push_class_open(std::vector<uint32_t>& items, uint32_t& union_start) {
    const uint32_t start = pos_;
    if (!bump_and_bump_space()) {
      fail({start, pos_}, ErrorCode::UnclosedClass);
      return;
    }
    bool negated = false;
    // A '^' right after '[' negates the class.
    if (ch() == '^') {
      negated = true;
      if (!bump_and_bump_space()) {
        fail({start, pos_}, ErrorCode::UnclosedClass);
        return;
      }
    }
    std::vector<uint32_t> nested;
    const uint32_t nested_start = pos_;
    // Leading '-' are literals, and so is a ']' that comes first.
    while (ch() == '-') {
      nested.push_back(class_literal_here());
      if (!bump_and_bump_space()) {
        fail({start, start}, ErrorCode::UnclosedClass);
        return;
      }
    }
    // "[]a]" holds ']' and 'a'. After a leading '-', as in "[-]]", the first ']' closes the class
    // instead.
    if (nested.empty() && ch() == ']') {
      nested.push_back(class_literal_here());
      if (!bump_and_bump_space()) {
        fail({start, pos_}, ErrorCode::UnclosedClass);
        return;
      }
    }
    Node set;
    set.kind = NodeKind::Bracketed;
    // The span covers the '[' and its leading part; pop_class extends it to the ']'.
    set.span = {start, pos_};
    set.negated = negated;
    ClassState st;
    st.union_items = std::move(items);
    st.union_start = union_start;
    st.set = add(std::move(set));
    classes_.push_back(std::move(st));
    items = std::move(nested);
    union_start = nested_start;
  }

  // Returns the finished class when the outermost one closes.
  std::optional<uint32_t> pop_class(std::vector<uint32_t>& items, uint32_t& union_start) {
    // The members read since the class's '[' or its last operator.
    const uint32_t item = union_into_item(items, union_start, pos_);
    // A pending operator takes them as its right operand, so "[a-z&&b]" becomes the intersection
    // of a-z and b.
    const uint32_t set_kind = pop_class_op(item);
    ClassState st = std::move(classes_.back());
    classes_.pop_back();
    bump();
    node(st.set).span.end = pos_;
    node(st.set).kids.push_back(set_kind);
    // The outermost class is finished and goes back to run().
    if (classes_.empty()) return st.set;
    items = std::move(st.union_items);
    union_start = st.union_start;
    // A nested class is one member of the union around it.
    items.push_back(st.set);
    return std::nullopt;
  }

  // Operators bind left to right: in "[a&&b--c]", a&&b is folded first and becomes the left
  // operand of --.
  void push_class_op(ClassOpKind kind, std::vector<uint32_t>& items, uint32_t& union_start) {
    const uint32_t item = union_into_item(items, union_start, pos_);
    const uint32_t lhs = pop_class_op(item);
    ClassState st;
    st.is_op = true;
    st.op = static_cast<uint8_t>(kind);
    st.lhs = lhs;
    classes_.push_back(std::move(st));
    items.clear();
    // The right operand's members start after the operator.
    union_start = pos_;
  }

  // Folds a waiting operator with its right operand; with no operator on top, the operand is
  // returned unchanged.
  uint32_t pop_class_op(uint32_t rhs) {
    if (classes_.empty() || !classes_.back().is_op) return rhs;
    ClassState st = std::move(classes_.back());
    classes_.pop_back();
    Node op;
    op.kind = NodeKind::ClassOp;
    op.sub = st.op;
    op.span = {node(st.lhs).span.start, node(rhs).span.end};
    op.kids = {st.lhs, rhs};
    return add(std::move(op));
  }

  // Tries "[:name:]" or "[:^name:]" at '['. On any mismatch pos_ goes back to the '[' and the
  // caller opens a nested class instead.
  std::optional<uint32_t> maybe_parse_ascii_class() {
    const uint32_t start = pos_;
    auto back = [&]() -> std::optional<uint32_t> {
      pos_ = start;
      return std::nullopt;
    };
    if (!bump() || ch() != ':') return back();
    if (!bump()) return back();
    bool negated = false;
    if (ch() == '^') {
      negated = true;
      if (!bump()) return back();
    }
    const uint32_t name_start = pos_;
    // Scans to the next ':' or to the end of the text.
    while (ch() != ':' && bump()) {
    }
    if (eof()) return back();
    std::string name;
    for (uint32_t i = name_start; i < pos_; ++i) {
      // A non-ASCII name cannot match, so this is not an ASCII class.
      if (chars_[i] >= 0x80) return back();
      name.push_back(static_cast<char>(chars_[i]));
    }
    // The name must be closed by ":]" right after the ':'.
    if (!bump_if(":]")) return back();
    static constexpr std::string_view kNames[] = {"alnum", "alpha", "ascii", "blank", "cntrl", "digit", "graph",
                                                  "lower", "print", "punct", "space", "upper", "word",  "xdigit"};
    for (size_t k = 0; k < std::size(kNames); ++k) {
      if (name == kNames[k]) {
        Node n;
        n.kind = NodeKind::ClassAscii;
        n.span = {start, pos_};
        n.negated = negated;
        // sub is the name's index in kNames: "digit" gives 5.
        n.sub = static_cast<uint8_t>(k);
        return add(std::move(n));
      }
    }
    // An unknown name such as "[[:foo:]]" is read as a nested class of literals instead.
    return back();
  }

  // An item of a class (a literal or an escape), as a primitive.
  uint32_t parse_set_class_item() {
    // A class member may be an escape; it is parsed as it would be outside classes, then checked
    // by as_class_item.
    if (ch() == '\\') return parse_escape();
    const Span sp = span_char();
    const uint32_t c = ch();
    bump();
    return literal(sp, c);
  }

  // Checks a parsed item as a class member. A literal is retagged in place as ClassLiteral, and
  // \d-style and \p classes stay as they are.
  uint32_t as_class_item(uint32_t prim) {
    Node& n = node(prim);
    if (n.kind == NodeKind::Literal) {
      n.kind = NodeKind::ClassLiteral;
      return prim;
    }
    if (n.kind == NodeKind::Perl || n.kind == NodeKind::Unicode) return prim;
    // Assertions such as \b or \A are refused inside a class.
    return fail(n.span, ErrorCode::EscapeNotAllowedInClass);
  }

  uint32_t parse_set_class_range() {
    const uint32_t prim1 = parse_set_class_item();
    if (error_) return Failed{};
    bump_space();
    if (eof()) return unclosed_class();
    // A '-' before ']' or before another '-' starts no range: "[a-]" holds 'a' and '-', and in
    // "a--b" the '--' is left for the difference operator.
    if (ch() != '-' || peek_space() == ']' || peek_space() == '-') return as_class_item(prim1);
    if (!bump_and_bump_space()) return unclosed_class();
    const uint32_t prim2 = parse_set_class_item();
    if (error_) return Failed{};
    const Span span{node(prim1).span.start, node(prim2).span.end};
    // Both ends must be plain literals, so "[\d-z]" fails at \d.
    if (node(prim1).kind != NodeKind::Literal) return fail(node(prim1).span, ErrorCode::InvalidRangeBoundary);
    if (node(prim2).kind != NodeKind::Literal) return fail(node(prim2).span, ErrorCode::InvalidRangeBoundary);
    // "[z-a]" fails with a span over the whole range.
    if (node(prim1).c > node(prim2).c) return fail(span, ErrorCode::InvalidClassRange);
    Node r;
    r.kind = NodeKind::ClassRange;
    r.span = span;
    r.c = node(prim1).c;
    // Each end keeps its own hex_byte mark.
    r.hex_byte = node(prim1).hex_byte;
    r.c2 = node(prim2).c;
    r.hex_byte2 = node(prim2).hex_byte;
    return add(std::move(r));
  }

  Ast& ast_;
  // The pattern's code points, one per character; each position in the parser is an index here.
  const std::vector<uint32_t>& chars_;
  std::optional<SyntaxError> error_;
  // The index of the next character to read. It moves backward only where a lookahead helper
  // rewinds it.
  uint32_t pos_ = 0;
  // Verbose mode, switched by x flags and saved and restored around groups.
  bool ignore_ws_ = false;
  bool saw_flag_item_ = false;
  std::vector<GroupState> groups_;
  std::vector<ClassState> classes_;
  WorkMeter& meter_;
  std::unordered_map<std::u32string, Span> names_;  // each group name, with its first place
};

// Depth check: +1 for every node but the leaves, counted as the dialect counts it.
class NestLimiter {
 public:
  // Walks the finished tree recursively, but stops before going past kNestLimit, so the recursion
  // is bounded by the limit.
  explicit NestLimiter(const Ast& ast) : ast_(ast) {}
  uint32_t deepest = 0;  // the greatest depth counted so far
  // Leaves return without counting, and every other node counts one level: "((a))" gives depth 2
  // and "[a]" gives 1.
  std::optional<SyntaxError> check(uint32_t i, uint32_t depth) {
    const Node& n = ast_.nodes[i];
    switch (n.kind) {
      // clang-format off
      case NodeKind::Empty: case NodeKind::Flags: case NodeKind::Literal: case NodeKind::Dot:
      case NodeKind::Assertion: case NodeKind::Unicode: case NodeKind::Perl: case NodeKind::ClassEmpty:
      case NodeKind::ClassLiteral: case NodeKind::ClassRange: case NodeKind::ClassAscii:
        // clang-format on
        return std::nullopt;
      default: break;
    }
    if (depth + 1 > kNestLimit) {
      // The error points at the first node found too deep in a left-to-right walk.
      return SyntaxError{ErrorCode::NestLimitExceeded, n.span, false, {}};
    }
    deepest = std::max(deepest, depth + 1);
    for (uint32_t k : n.kids) {
      if (auto e = check(k, depth + 1)) return e;
    }
    return std::nullopt;
  }

 private:
  const Ast& ast_;
};

}  // namespace

// Decodes strictly into one code point per character. offsets gets each character's byte offset
// plus a final entry for the text's length, so it holds one more entry than chars. On failure both
// vectors keep what was decoded so far.
bool decode_pattern(std::string_view text, std::vector<uint32_t>& chars, std::vector<uint32_t>& offsets) {
  uint64_t i = 0;
  while (i < text.size()) {
    const DecodedChar d = decode_utf8_strict(text.data(), text.size(), i);
    // A length of 0 marks bytes that are not valid UTF-8.
    if (d.length == 0) return false;
    chars.push_back(d.code_point);
    offsets.push_back(static_cast<uint32_t>(i));
    i += d.length;
  }
  offsets.push_back(static_cast<uint32_t>(text.size()));
  return true;
}

// The meter is unlimited, so its charges never limit this parse.
ParseResult parse(std::string_view text) {
  WorkMeter unlimited(UINT64_MAX);
  return parse(text, unlimited);
}

ParseResult parse(std::string_view text, WorkMeter& meter) {
  ParseResult result;
  (void)meter.charge(text.size());
  if (!decode_pattern(text, result.ast.chars, result.ast.offsets)) {
    // A failed result keeps no partial decoding.
    result.ast.chars.clear();
    result.ast.offsets.clear();
    // The error has no place, since positions count characters and these could not be decoded.
    result.error = {ErrorCode::InvalidUtf8, {0, 0}, false, {}};
    return result;
  }
  Parser parser(result.ast, meter);
  // The root is node 0 when parsing failed.
  result.ast.root = parser.run();
  if (parser.error()) {
    result.error = *parser.error();
    return result;
  }
  NestLimiter limiter(result.ast);
  // The depth is checked only on a tree that parsed, starting from depth 0 at the root.
  if (auto e = limiter.check(result.ast.root, 0)) {
    result.error = std::move(*e);
    return result;
  }
  // The deepest level counted, which is within kNestLimit at this point.
  result.depth = limiter.deepest;
  result.ok = true;
  return result;
}

}  // namespace vantorel::regex
