// The facts of a parsed pattern's nodes that the later passes read, worked out once, in one
// walk after parsing: the flags in force at each node, how many characters its matches
// consume, which assertions it holds; and, when a pass asks, the characters a character node
// matches, kept for the passes after it. The translation (regex/translate), the context pass
// (regex/context) and the byte DFA (regex/dfa) read them instead of working them out again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "regex/ast.hpp"
#include "regex/ranges.hpp"

namespace vantorel::regex {

// A width of matches without an upper bound.
inline constexpr uint64_t kUnboundedWidth = UINT64_MAX;

// What the walk records of one node. The items of a bracket class (ClassLiteral and the
// other Class kinds) have no facts of their own: their class node stands for them.
struct NodeFacts {
  // The flags in force where the node begins. A Flags node's own change takes effect after
  // it, up to the end of the enclosing group, across alternatives.
  uint8_t flags = 0;
  bool has_assertion = false;  // holds an assertion of any kind
  bool has_context = false;    // holds a context assertion (is_context_assertion)
  // Before it consumes a character, the node can reach an assertion that reads the kind of
  // the character before it: a context assertion or a start anchor.
  bool reads_prev = false;
  bool holds_loop = false;  // holds a repetition without an upper bound
  uint64_t min_width = 0;   // characters every match consumes at least (saturating)
  uint64_t max_width = 0;   // characters a match consumes at most, or kUnboundedWidth
};

// How a literal reads under its flags: as itself; as an ASCII letter and its other case
// ((?i) with Unicode mode off); or with its Unicode folding orbit ((?i) with Unicode mode on,
// for ASCII letters and every character beyond ASCII).
enum class LiteralCase : uint8_t { Exact, AsciiPair, UnicodeFold };
[[nodiscard]] LiteralCase literal_case(const Node& n, uint8_t flags) noexcept;

// The characters of a character node, as its RE2 text matches them.
struct CharacterSet {
  bool ok = false;
  SyntaxError error;  // when !ok: the translation's error for the node
  RangeSet members;   // case folding included
  // What working the set out reads: the ranges a class's set operations read (see
  // kMaxClassWork), or the folding-table entries a folded literal's orbit walks.
  uint64_t work = 0;
};

// The facts of every node of one parsed pattern, read under one initial mode. Not
// thread-safe (the characters are kept as they are asked for); one per compilation.
class Analysis {
 public:
  // Walks `ast` (kept by reference; it must outlive the analysis) once, with the flags
  // `initial_flags` at its root (kFlagUni for Unicode mode, or 0). Allocates one NodeFacts
  // per node. The walk is a few steps per node and counts no work: the parse has counted the
  // same nodes.
  Analysis(const Ast& ast, uint8_t initial_flags);
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  [[nodiscard]] const Ast& ast() const noexcept { return ast_; }
  [[nodiscard]] const Node& node(uint32_t i) const { return ast_.nodes[i]; }
  [[nodiscard]] const NodeFacts& facts(uint32_t i) const { return facts_[i]; }

  [[nodiscard]] uint8_t flags(uint32_t i) const { return facts_[i].flags; }
  // Whether the node can match the empty text.
  [[nodiscard]] bool nullable(uint32_t i) const { return facts_[i].min_width == 0; }
  // The characters every match consumes, or -1 when matches differ in length.
  [[nodiscard]] int64_t width(uint32_t i) const {
    const NodeFacts& f = facts_[i];
    return f.min_width == f.max_width ? static_cast<int64_t>(f.min_width) : -1;
  }
  [[nodiscard]] bool has_assertion(uint32_t i) const { return facts_[i].has_assertion; }
  [[nodiscard]] bool has_context(uint32_t i) const { return facts_[i].has_context; }
  [[nodiscard]] bool reads_prev(uint32_t i) const { return facts_[i].reads_prev; }
  [[nodiscard]] bool holds_loop(uint32_t i) const { return facts_[i].holds_loop; }

  // The characters of the character node `i` (is_character_kind) under its flags, with the
  // translation's errors for it (a byte escape, a dot or a class that Unicode mode off
  // refuses, an unknown property). Worked out when first asked for and kept: an answer that
  // is ok stays valid, at one address, as long as the analysis; a refusal is valid until the
  // next call.
  //
  // Adds to `work` what the set's working out reads (CharacterSet::work), as if it were
  // worked out anew on every call: a class whose set operations would take `work` past
  // kMaxClassWork is evaluated anew, on `work`, and refused exactly as class_members
  // (regex/class) refuses it.
  const CharacterSet& characters(uint32_t i, uint64_t& work);

 private:
  void walk(uint8_t initial_flags);
  void finish(uint32_t i);  // the facts that follow from the node's children

  const Ast& ast_;
  std::vector<NodeFacts> facts_;
  std::unordered_map<uint32_t, CharacterSet> characters_;  // node -> its characters, once ok
  CharacterSet refused_;                                   // the last answer that was not ok
};

// Appends to `out` the parts of the sequence that node `i` is, in order: its items through
// groups and concatenations (every other node is one part, Empty and Flags nodes included).
void sequence_items(const Ast& ast, uint32_t i, std::vector<uint32_t>& out);

}  // namespace vantorel::regex
