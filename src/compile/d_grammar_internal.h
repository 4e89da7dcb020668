// What the semantic actions of the D grammar (d_grammar.y) share with
// d_grammar.cpp: the grammar's lexer and result, the values of its
// intermediate symbols and the functions that build the tree from them.
// Only the grammar and its generated header include this one.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compile/d_grammar.h"

namespace kemlu::d_grammar {

/// The grammar's lexer: the D lexer over a buffer, after the pseudo-token
/// that chooses the start symbol.
struct Lexer {
  Lexbuf& lexbuf;
  int start_token;
  bool start_sent = false;
};

/// What one parse gave, by start symbol.
struct Result {
  std::vector<d_action> actions;
  std::vector<std::pair<int, tlk_string>> tra;
  std::vector<log_entry> log;
};

/// A transition feature, applied in the order written.
struct Feature {
  enum Kind { REPLY, DO, JOURNAL, FLAGS } kind = REPLY;
  tlk_string text;
  dlg::journal_kind journal = dlg::JOURNAL;
  std::string word;
};

/// A group of chain lines: before numbering (a speaker's lines) or after
/// it (a BRANCH, whose entries keep the numbers of its inner list).
struct Chain_group {
  std::vector<chain_entry> entries;
  bool numbered = false;
};

/// A text as written, and where its parts stand.
struct Lse_text {
  lse text;
  dc::Literal_spans spans;
};

/// A CHAIN3 head.
struct Chain_head {
  std::optional<std::string> trigger;
  std::optional<int> weight;
  bool if_file_exists = false;
  std::string dialogue;
  std::string label;
};

/// How a chain ends: its transitions.
using Chain_ending = std::vector<dlg::trans>;

/// One text of a CHAIN2 form and whether "==" came before it.
struct Chain2_text {
  bool switch_speaker = false;
  tlk_string text;
};

template <class T>
d_action make_action(T&& kind) {
  return d_action{d_action::Value(std::forward<T>(kind))};
}

// The current unit.
/// Sets it to the word upper-cased and returns that name.
std::string set_unit(const std::string& word);
void reset_unit();
std::optional<std::string> saved_unit();
void restore_unit(std::optional<std::string> unit);

/// A dialogue name as D source names it: upper-cased.
std::string dialogue_name(const std::string& word);
std::vector<std::string> dialogue_names(const std::string& first, const std::vector<std::string>& rest);
std::vector<std::string> labels(const std::string& first, std::vector<std::string> rest);
/// A word read as an integer; "Not An Integer" otherwise.
int integer(const std::string& word);
std::vector<int> integers(const std::vector<std::string>& words);

/// The stored value of one ALTER_TRANS change.
alter_value alter_value_of(const std::string& key, const std::string& value);

void add_pending_chain(d_action action);

/// The states of one IF ... SAY ... END form: one per text.
std::vector<dlg::state> make_states(std::string trigger, std::optional<int> weight, std::string label,
                                    std::vector<tlk_string> texts, std::vector<dlg::trans> transitions);
/// A transition trigger: none for "", else verified.
std::optional<std::string> optional_trigger(const std::string& word);
void apply_feature(dlg::trans& t, Feature f);

// Texts.
/// A local string, collected with its place (whose number it keeps).
tlk_string local_string(lse l, const dc::Literal_spans& spans);
tlk_string resolve_trans_ref(int n);
tlk_string forced_string(int n, const tlk_string& text);

// Chains.
chain3_record chain3(const Chain_head& head, std::vector<chain_entry> lines, std::vector<chain_entry> groups,
                     Chain_ending ending);
chain3_record interject(const std::string& dialogue, const std::string& label, const std::string& variable,
                        std::vector<chain_entry> groups, Chain_ending ending, bool ict2, bool ict3);
Chain_ending copy_trans_ending(const std::string& dialogue, const std::string& label);
std::vector<chain_entry> prefix_conditions(chain_entry first, std::vector<chain_entry> rest);
std::vector<chain_entry> join_groups(Chain_group group, std::vector<chain_entry> rest);
Chain_group speaker_group(const std::string& speaker, bool if_file_exists, std::vector<chain_entry> lines);
Chain_group branch_group(const std::string& word, std::vector<chain_entry> entries);
chain_record chain2(const std::string& dialogue, const std::string& label, std::vector<Chain2_text> texts,
                    const std::string& exit_dialogue, const std::string& exit_label);

/// A word after an entry's numbers: the last entry's comment.
void attach_log_comment(std::vector<log_entry>& log, std::string word);

}  // namespace kemlu::d_grammar
