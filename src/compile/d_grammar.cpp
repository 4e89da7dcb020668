// The D grammar's run-wide state and the functions its semantic actions
// call to build the tree: the current unit, multi-text
// states, transition features, texts, ALTER_TRANS values, chains and the
// installed-mods log's comments, and the checks of trigger and action
// texts.
#include "compile/d_grammar.h"

#include <exception>

#include "compile/baf_print.h"
#include "compile/d_grammar_internal.h"
#include "compile/dc_hooks.h"
#include "base/util.h"

namespace kemlu::d_grammar {

// Trigger and action texts are checked with the script grammar and
// printed back.
State state = [] {
  State s;
  s.hooks.check_trigger_list = baf_print::check_trigger_list;
  s.hooks.check_action_list = baf_print::check_action_list;
  return s;
}();

namespace {

// Hands back what the check returns, so a text that passes may come out rewritten by it. With no
// check set the text is returned untouched. A failed check does not stop the parse: it logs a
// warning, marks errors and keeps the text as written.
std::string verify_list(const char* kind, const std::string& text,
                        const std::function<std::string(Lexbuf&)>& check) {
  const parse_position& here = parsing::the_context();
  const std::string name = kemlu::sprintf("%s list near line %d, column %d of %s", kind, here.line, here.col, here.file);
  // Every position pushed for the text goes, also those a failed check
  // left behind.
  const parsing::Position_scope scope;
  auto lexbuf = parsing::lex_init_from_internal_string(name, text);
  std::string result;
  try {
    result = check ? check(*lexbuf) : text;
  } catch (const std::exception& e) {
    log_and_print("WARNING: cannot verify %s ~%s~: %s\n", kind, text, exn_text(e));
    KEMLU_SET_ERRORS();
    result = text;
  }
  return result;
}

// A mod-author report that a transition repeats a feature; parsing goes on.
void report_repeated(const char* feature) {
  if (util_state.modder_flag)
    parsing::report("PARSE", sprintf("You may only have one %s per transition.  Recovering.", feature));
}

// With both conditions present the inherited one goes first, on its own line: "A" and "B" give
// "A\nB". With one present that one is returned, and with neither the result is empty.
std::optional<std::string> join_conditions(const std::optional<std::string>& first,
                                           const std::optional<std::string>& own) {
  if (first && own) return *first + "\n" + *own;
  return first ? first : own;
}

// Draws a new number for each entry in list order and overwrites the one it had, so calling it
// twice on a list changes its numbers. Numbered groups are flagged to prevent that.
void number_entries(std::vector<chain_entry>& entries) {
  for (chain_entry& e : entries) e.number = get_c3du_counter();
}

// EXIT, GOTO x, + x or EXTERN x y, split at single blanks.
bool good_epilogue(const std::string& value) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    // Each blank ends a part, so two blanks in a row make an empty part: "GOTO  x" splits into
    // "GOTO", "" and "x" and is refused, because three parts must start with EXTERN. Keywords are
    // compared in exact case.
    const size_t blank = value.find(' ', start);
    parts.push_back(value.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  if (parts.size() == 1) return parts[0] == "EXIT";
  if (parts.size() == 2) return parts[0] == "GOTO" || parts[0] == "+";
  return parts.size() == 3 && parts[0] == "EXTERN";
}

}  // namespace

// ---------------------------------------------------------------------------
// Counters, the current unit and the checks.

std::string chain_label() { return sprintf("!chain_%d", ++state.chain_label_counter); }

// Returns the value before the step, unlike chain_label, which steps first and uses the new value.
int get_c3du_counter() { return state.c3du_counter++; }

std::string get_current_unit() {
  // The dereference below relies on parse_error not returning.
  if (!state.current_unit) parsing::parse_error("No current unit (use BEGIN)");
  return *state.current_unit;
}

std::string verify_trigger_list(const std::string& text) {
  return verify_list("trigger", text, state.hooks.check_trigger_list);
}

std::string verify_action_list(const std::string& text) {
  return verify_list("action", text, state.hooks.check_action_list);
}

// ---------------------------------------------------------------------------
// Building the tree.

std::string set_unit(const std::string& word) {
  state.current_unit = uppercase(word);
  return *state.current_unit;
}

void reset_unit() { state.current_unit.reset(); }

// Pairs with restore_unit: an unset unit is saved as an empty optional and comes back as unset,
// not as an empty name.
std::optional<std::string> saved_unit() { return state.current_unit; }

void restore_unit(std::optional<std::string> unit) { state.current_unit = std::move(unit); }

std::string dialogue_name(const std::string& word) { return uppercase(word); }

std::vector<std::string> dialogue_names(const std::string& first, const std::vector<std::string>& rest) {
  std::vector<std::string> names{uppercase(first)};
  for (const std::string& n : rest) names.push_back(uppercase(n));
  return names;
}

// Labels keep their case, unlike the dialogue names, which are folded to upper case.
std::vector<std::string> labels(const std::string& first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

int integer(const std::string& word) { return static_cast<int>(parsing::my_int_of_string(word)); }

std::vector<int> integers(const std::vector<std::string>& words) {
  std::vector<int> numbers;
  numbers.reserve(words.size());
  for (const std::string& w : words) numbers.push_back(integer(w));
  return numbers;
}

// The key is matched without regard to case. An unknown key throws, whereas a bad value for a
// known key only warns and is kept as plain text.
alter_value alter_value_of(const std::string& key, const std::string& value) {
  const std::string k = uppercase(key);
  if (k == "ACTION") return alter_value::alter_text(verify_action_list(value));
  if (k == "TRIGGER") return alter_value::alter_text(verify_trigger_list(value));
  const bool text_key = k == "JOURNAL" || k == "REPLY" || k == "SOLVED_JOURNAL" || k == "UNSOLVED_JOURNAL";
  // Thrown outside the try below, so that an unknown key is not turned into a mere warning.
  if (k != "FLAGS" && k != "EPILOGUE" && !text_key) throw Failure("Unknown ALTER_TRANS command: " + key);

  // Stays empty when the value does not have the form its key needs; that is what leads to the
  // warning at the end.
  std::optional<alter_value> checked;
  try {
    if (k == "FLAGS") {
      if (auto n = parsing::read_int(value)) checked = alter_value::alter_text(std::to_string(*n));
    } else if (k == "EPILOGUE") {
      if (good_epilogue(value)) checked = alter_value::alter_text(value);
    } else if (value.empty()) {
      checked = alter_value::alter_text("");
    } else if (value[0] == '@') {
      if (auto n = parsing::read_int(value.substr(1)))
        checked = alter_value::alter_string(resolve_trans_ref(static_cast<int>(*n)));
    } else if (value[0] == '#') {
      if (auto n = parsing::read_int(value.substr(1))) checked = alter_value::alter_text("#" + std::to_string(*n));
    } else {
      checked = alter_value::alter_text(value);
    }
  } catch (const std::exception&) {
    // A failure while reading or resolving the value counts the same as a malformed one.
    checked.reset();
  }
  if (checked) return *checked;
  const parse_position& here = parsing::the_context();
  log_and_print("WARNING: can not verify %s parameter for %s", key,
                sprintf("ALTER_TRANS stuff list near line %d, column %d of %s", here.line, here.col, here.file));
  KEMLU_SET_ERRORS();
  return alter_value::alter_text(value);
}

void add_pending_chain(d_action action) { state.pending_chains.push_back(std::move(action)); }

// Turns a state with several texts into a run of linked states. Texts A, B, C under label L become
// A at L leading to !chain_5, B at !chain_5 leading to !chain_6, and C at !chain_6 with the real
// transitions. There must be at least one text.
std::vector<dlg::state> make_states(std::string trigger, std::optional<int> weight, std::string label,
                                    std::vector<tlk_string> texts, std::vector<dlg::trans> transitions) {
  std::vector<dlg::state> states;
  const size_t n = texts.size();
  if (n == 1) {
    states.push_back(dlg::make_state_trans(std::move(texts[0]), std::move(label), std::move(transitions)));
  } else {
    std::vector<std::string> fresh;
    // Drawn up front because each state must name the label of the one after it; n texts need n -
    // 1 fresh labels.
    for (size_t k = 1; k < n; ++k) fresh.push_back(chain_label());
    // The links point into the current unit, so several texts need one to be set; a single text
    // does not.
    const std::string unit = get_current_unit();
    for (size_t k = 0; k + 1 < n; ++k)
      states.push_back(dlg::make_state(std::move(texts[k]), k == 0 ? label : fresh[k - 1], unit, fresh[k]));
    states.push_back(dlg::make_state_trans(std::move(texts[n - 1]), fresh[n - 2], std::move(transitions)));
  }
  // Only the entry state gets the trigger and weight; the others are reached through the links.
  states[0].trigger = std::move(trigger);
  states[0].weight = weight;
  return states;
}

std::optional<std::string> optional_trigger(const std::string& word) {
  // An empty word means no trigger at all, which differs from a trigger with empty text, and it
  // skips the check.
  if (word.empty()) return std::nullopt;
  return verify_trigger_list(word);
}

// A repeated REPLY, JOURNAL or FLAGS replaces the earlier one, while DO texts are joined. The
// merge is the same whether or not the repeat is reported.
void apply_feature(dlg::trans& t, Feature f) {
  switch (f.kind) {
    case Feature::REPLY:
      if (t.reply) report_repeated("REPLY");
      t.reply = std::move(f.text);
      break;
    case Feature::DO:
      if (t.action) {
        report_repeated("DO");
        // The newer text goes in front with no separator: "B" applied after "A" gives "BA".
        t.action = f.word + *t.action;
      } else {
        t.action = std::move(f.word);
      }
      break;
    case Feature::JOURNAL:
      if (t.journal) report_repeated("JOURNAL");
      t.journal = dlg::journal_entry{f.journal, std::move(f.text)};
      break;
    case Feature::FLAGS: t.flags = integer(f.word); break;
  }
}

tlk_string local_string(lse l, const dc::Literal_spans& spans) {
  tlk_string s = tlk_string::local_string(std::move(l));
  s.number = dc::parse_hooks.collect(s, spans);
  return s;
}

tlk_string resolve_trans_ref(int n) { return dc::parse_hooks.resolve(tlk_string::trans_ref(n)); }

tlk_string forced_string(int n, const tlk_string& text) {
  // The text is registered under n, and the caller receives only a reference to that number.
  dc::parse_hooks.set(n, text);
  return tlk_string::string_ref(n);
}

chain3_record chain3(const Chain_head& head, std::vector<chain_entry> lines, std::vector<chain_entry> groups,
                     Chain_ending ending) {
  // The opening lines belong to the head's dialogue, whose if_file_exists flag is kept once on the
  // record instead of on each line.
  for (chain_entry& e : lines) {
    e.speaker = head.dialogue;
    e.if_file_exists = false;
  }
  // Only the opening lines are numbered here. The groups keep the numbers they arrive with, so an
  // entry's number need not follow its place in the list.
  number_entries(lines);
  chain3_record r;
  r.trigger = head.trigger;
  r.weight = head.weight;
  r.dialogue = head.dialogue;
  r.if_file_exists = head.if_file_exists;
  r.label = head.label;
  r.entries = std::move(lines);
  for (chain_entry& e : groups) r.entries.push_back(std::move(e));
  r.ending = std::move(ending);
  return r;
}

chain3_record interject(const std::string& dialogue, const std::string& label, const std::string& variable,
                        std::vector<chain_entry> groups, Chain_ending ending, bool ict2, bool ict3) {
  chain3_record r;
  r.dialogue = dialogue;
  r.label = label;
  r.entries = std::move(groups);
  r.ending = std::move(ending);
  r.interject_var = variable;
  r.ict2_flag = ict2;
  r.ict3_flag = ict3;
  return r;
}

Chain_ending copy_trans_ending(const std::string& dialogue, const std::string& label) {
  return {dlg::make_trans_of_next(dlg::next::copy_trans(dialogue, label))};
}

std::vector<chain_entry> prefix_conditions(chain_entry first, std::vector<chain_entry> rest) {
  // Must run before first is moved from below. If first has condition "A", a later entry with "B"
  // gets "A\nB" and one without a condition gets "A".
  for (chain_entry& e : rest) e.condition = join_conditions(first.condition, e.condition);
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

std::vector<chain_entry> join_groups(Chain_group group, std::vector<chain_entry> rest) {
  // Entries flagged as numbered keep their numbers; the others get theirs now, after rest was
  // already built.
  if (!group.numbered) number_entries(group.entries);
  for (chain_entry& e : rest) group.entries.push_back(std::move(e));
  // The move is spelled out because a member of a parameter is not moved implicitly on return.
  return std::move(group.entries);
}

Chain_group speaker_group(const std::string& speaker, bool if_file_exists, std::vector<chain_entry> lines) {
  for (chain_entry& e : lines) {
    e.speaker = uppercase(speaker);
    e.if_file_exists = if_file_exists;
  }
  // Left unnumbered, so join_groups will number these lines.
  return Chain_group{std::move(lines), false};
}

Chain_group branch_group(const std::string& word, std::vector<chain_entry> entries) {
  // The word goes before the entry's own condition with one blank, or stands alone if there is
  // none.
  for (chain_entry& e : entries) e.condition = e.condition ? word + " " + *e.condition : word;
  // Marked as numbered so that join_groups does not draw new numbers for these entries.
  return Chain_group{std::move(entries), true};
}

chain_record chain2(const std::string& dialogue, const std::string& label, std::vector<Chain2_text> texts,
                    const std::string& exit_dialogue, const std::string& exit_label) {
  chain_record r;
  r.dialogue = uppercase(dialogue);
  r.label = label;
  bool first_speaker = true;
  for (Chain2_text& t : texts) {
    // Each switch flips between the two speakers: flags no, yes, no, yes give dialogue, unit,
    // unit, dialogue. The current unit is asked for only when the second speaker has a line.
    if (t.switch_speaker) first_speaker = !first_speaker;
    r.texts.emplace_back(first_speaker ? dialogue : get_current_unit(), std::move(t.text));
  }
  r.exit_dialogue = uppercase(exit_dialogue);
  r.exit_label = exit_label;
  return r;
}

void attach_log_comment(std::vector<log_entry>& log, std::string word) {
  // A comment can go only on the newest entry, and only once; an empty log is a syntax error too.
  if (log.empty() || log.back().comment) parsing::parse_error("syntax error");
  log.back().comment = std::move(word);
}

}  // namespace kemlu::d_grammar
