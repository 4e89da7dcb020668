// The tree that the D grammar builds: one d_action per top-level action
// of a D file (CREATE, APPEND, the EXTEND and REPLACE families, chains and
// interjections ...), with the chain records and the ALTER_TRANS values
// they carry. The dialogue compiler applies these actions to dialogues;
// this header only defines them and knows neither the grammar nor the
// compiler.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "compile/dc.h"
#include "compile/dlg.h"

namespace kemlu {

/// The value of one ALTER_TRANS change: a text (ALTER_TEXT) or a
/// resolved translation reference (ALTER_STRING).
struct alter_value {
  enum Kind { ALTER_TEXT = 0, ALTER_STRING = 1 };
  Kind kind = ALTER_TEXT;
  std::string text;    ///< ALTER_TEXT
  tlk_string string;   ///< ALTER_STRING

  static alter_value alter_text(std::string t) { return {ALTER_TEXT, std::move(t), {}}; }
  static alter_value alter_string(tlk_string s) { return {ALTER_STRING, {}, std::move(s)}; }
  bool operator==(const alter_value&) const = default;
};

/// A CHAIN2 conversation: lines spoken in turn by two dialogues, starting
/// at (dialogue, label) and leaving to (exit_dialogue, exit_label).
struct chain_record {
  std::string dialogue;
  std::string label;
  std::vector<std::pair<std::string, tlk_string>> texts;  ///< (speaker, text) in order of speech
  std::string exit_dialogue;
  std::string exit_label;
  bool operator==(const chain_record&) const = default;
};

/// One spoken line of a CHAIN3, INTERJECT or INTERJECT_COPY_TRANS form.
struct chain_entry {
  std::string speaker;
  std::optional<std::string> condition;
  std::optional<std::string> action;
  tlk_string text;
  int number = 0;  ///< the chain-entry counter when the entry was built
  bool if_file_exists = false;
  bool operator==(const chain_entry&) const = default;
};

/// A chain of lines between several dialogues, entered from
/// (dialogue, label); the form that CHAIN, INTERJECT and the
/// INTERJECT_COPY_TRANS family all build.
struct chain3_record {
  std::optional<std::string> trigger;
  std::optional<int> weight;
  std::string dialogue;
  bool if_file_exists = false;
  std::string label;
  std::vector<chain_entry> entries;  ///< in order of speech
  std::vector<dlg::trans> ending;
  std::optional<std::string> interject_var;
  bool ict2_flag = false;
  bool ict3_flag = false;
  bool operator==(const chain3_record&) const = default;
};

/// One top-level D action. The kinds are numbered in the order of Kind;
/// kind() gives the number of the alternative held. Kinds with the same
/// fields share a base record.
struct d_action {
  enum Kind {
    CREATE, APPEND, APPEND_EARLY, EXTEND_BOTTOM, EXTEND_TOP, REPLACE, REPLACE_SAY, ADD_TRANS_TRIGGER,
    ADD_TRANS_ACTION, ALTER_TRANS, REPLACE_TRANS_ACTION, REPLACE_TRANS_TRIGGER, REPLACE_STATE_TRIGGER,
    ADD_STATE_TRIGGER, SET_WEIGHT, CHAIN, REPLACE_ACTION_TEXT, REPLACE_TRIGGER_TEXT, CHAIN3
  };

  struct Create {
    dlg::dlg dialogue;
    bool operator==(const Create&) const = default;
  };
  struct Append_fields {
    std::string dialogue;
    bool if_file_exists = false;
    std::vector<dlg::state> states;
    bool operator==(const Append_fields&) const = default;
  };
  struct Append : Append_fields {};
  struct Append_early : Append_fields {};
  struct Extend_fields {
    std::string dialogue;
    std::vector<std::string> labels;
    int position = 0;
    std::vector<dlg::trans> transitions;
    bool operator==(const Extend_fields&) const = default;
  };
  struct Extend_bottom : Extend_fields {};
  struct Extend_top : Extend_fields {};
  struct Replace {
    std::string dialogue;
    std::vector<dlg::state> states;
    bool operator==(const Replace&) const = default;
  };
  struct Replace_say {
    std::string dialogue;
    std::string label;
    tlk_string text;
    bool operator==(const Replace_say&) const = default;
  };
  struct Add_trans_trigger {
    std::string dialogue;
    std::vector<std::string> labels;
    std::string trigger;
    std::vector<std::string> trans_numbers;  ///< as written; empty without DO
    bool operator==(const Add_trans_trigger&) const = default;
  };
  struct Add_trans_action {
    std::string dialogue;
    std::vector<std::string> labels;
    std::vector<int> trans_numbers;
    std::string action;
    bool operator==(const Add_trans_action&) const = default;
  };
  struct Alter_trans {
    std::string dialogue;
    std::vector<std::string> labels;
    std::vector<int> trans_numbers;
    std::vector<std::pair<std::string, alter_value>> changes;  ///< (key as written, value)
    bool operator==(const Alter_trans&) const = default;
  };
  struct Replace_trans_fields {
    std::string dialogue;
    std::vector<std::string> labels;
    std::vector<int> trans_numbers;
    std::string old_text;
    std::string new_text;
    bool operator==(const Replace_trans_fields&) const = default;
  };
  struct Replace_trans_action : Replace_trans_fields {};
  struct Replace_trans_trigger : Replace_trans_fields {};
  struct State_trigger_fields {
    std::string dialogue;
    std::vector<std::string> labels;
    std::string trigger;
    bool operator==(const State_trigger_fields&) const = default;
  };
  struct Replace_state_trigger : State_trigger_fields {};
  struct Add_state_trigger : State_trigger_fields {};
  struct Set_weight {
    std::string dialogue;  ///< as written, not upper-cased
    std::string label;
    int weight = 0;
    bool operator==(const Set_weight&) const = default;
  };
  struct Chain {
    chain_record chain;
    bool operator==(const Chain&) const = default;
  };
  struct Replace_action_text {
    std::vector<std::string> dialogues;
    std::string old_text;  ///< a regular expression
    std::string new_text;
    bool names_are_regexps = false;
    bool operator==(const Replace_action_text&) const = default;
  };
  struct Replace_trigger_text {
    std::string dialogue;
    std::string old_text;  ///< a regular expression
    std::string new_text;
    bool name_is_regexp = false;
    bool operator==(const Replace_trigger_text&) const = default;
  };
  struct Chain3 {
    chain3_record chain;
    bool operator==(const Chain3&) const = default;
  };

  using Value = std::variant<Create, Append, Append_early, Extend_bottom, Extend_top, Replace, Replace_say,
                             Add_trans_trigger, Add_trans_action, Alter_trans, Replace_trans_action,
                             Replace_trans_trigger, Replace_state_trigger, Add_state_trigger, Set_weight, Chain,
                             Replace_action_text, Replace_trigger_text, Chain3>;
  Value value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  template <class T>
  T* get_if() { return std::get_if<T>(&value); }
  bool operator==(const d_action&) const = default;
};

}  // namespace kemlu
