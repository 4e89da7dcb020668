// Reading and writing "DLG V1.0" dialogue files. The layout is written
// once below as named offsets; the reader checks every access through the
// byte codec, so a damaged file fails cleanly instead of reading past its
// end.
#include "compile/dlg.h"

#include <algorithm>
#include <exception>

#include "base/stats.h"
#include "base/util.h"

namespace kemlu::dlg {

// Turns the bytes of a dialogue file into the dialogue model and back. load_dlg reads the header,
// then each state with its run of transitions, fetches trigger and action texts through Reader,
// and enters links into the shared dlg_state last. save_dlg counts everything first, because the
// table offsets follow from the counts, then fills the tables through Writer and appends the
// joined parts to the buffer at the end. The presence bits of a transition are rebuilt from its
// optional fields on saving. Before a save, texts must be string references and targets EXIT or
// ABSOLUTE.
Dlg_state dlg_state;

namespace {

constexpr std::string_view signature = "DLG V1.0";

// Header fields.
constexpr int h_state_count = 8;
constexpr int h_state_offset = 12;
constexpr int h_trans_count = 16;
constexpr int h_trans_offset = 20;
constexpr int h_strig_offset = 24;
constexpr int h_strig_count = 28;
constexpr int h_ttrig_offset = 32;
constexpr int h_ttrig_count = 36;
constexpr int h_action_offset = 40;
constexpr int h_action_count = 44;
constexpr int h_flags = 48;
constexpr int header_size = 52;
// A header of this size ends just before the flags word, so the first state entry occupies the
// bytes where h_flags would be.
constexpr int old_header_size = 48;

// State entry.
constexpr int state_size = 16;
constexpr int s_text = 0;
constexpr int s_first_trans = 4;
constexpr int s_trans_count = 8;
// An index into the state-trigger table; the writer stores -1 for a state without a trigger, which
// Reader::text turns into "".
constexpr int s_trigger = 12;

// Transition entry.
constexpr int trans_size = 32;
constexpr int t_flags = 0;
constexpr int t_reply = 4;
constexpr int t_journal = 8;
constexpr int t_trigger = 12;
constexpr int t_action = 16;
constexpr int t_target = 20;
// The target name takes 8 bytes from 20, so the state number starts at 28 and ends the entry at
// 32.
constexpr int t_target_state = 28;

// Text-table entry: offset and length of a text.
constexpr int text_entry_size = 8;

// Holds views only: the file's bytes and the dialogue's name must outlive it.
struct Reader {
  std::string_view bytes;
  const std::string& name;

  // Text number t of the table at table_offset. The table entry itself
  // must lie inside the file (else the state fails); a text range outside
  // the file is reported and read as "".
  std::string text(long long table_offset, int t) const {
    // A negative number means no text, so no table entry is looked up.
    if (t < 0) return "";
    const long long entry = table_offset + static_cast<long long>(text_entry_size) * t;
    const long long off = int_of_str_off(bytes, entry);
    const long long len = int_of_str_off(bytes, entry + 4);
    // The sum is taken in long long, so a large offset plus a large length cannot wrap round and
    // pass the check.
    if (off < 0 || len < 0 || off + len > static_cast<long long>(bytes.size())) {
      log_or_print("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n", name, t);
      return "";
    }
    return collapse_cr(bytes.substr(static_cast<size_t>(off), static_cast<size_t>(len)));
  }
};

}  // namespace

dlg load_dlg(std::string_view given_name, std::string_view bytes) {
  dlg d = stats::time("unmarshal DLG", [&] {
    dlg d;
    d.name = uppercase(given_name);
    if (bytes.size() < signature.size() || bytes.substr(0, signature.size()) != signature)
      throw Failure(sprintf("%s is not a valid DLG file (wrong signature)", d.name));
    // Past this check every header field, up to the flags word at 48 to 51, lies inside the bytes.
    if (bytes.size() < header_size) {
      write_console(sprintf("WARNING: %s is not a valid DLG file (too small)\n", d.name));
      throw Failure(sprintf("%s is not a valid DLG file (too small)", d.name));
    }
    const int state_count = int_of_str_off(bytes, h_state_count);
    const long long state_offset = int_of_str_off(bytes, h_state_offset);
    const long long trans_offset = int_of_str_off(bytes, h_trans_offset);
    const long long strig_offset = int_of_str_off(bytes, h_strig_offset);
    const long long ttrig_offset = int_of_str_off(bytes, h_ttrig_offset);
    const long long action_offset = int_of_str_off(bytes, h_action_offset);
    // State entries that start at 48 leave no room for a flags word; reading one there would take
    // the first state's text number for flags.
    d.flags = state_offset == old_header_size ? 0 : int_of_str_off(bytes, h_flags);
    if (state_count < 0) throw Failure(sprintf("%s is not a valid DLG file (negative state count)", d.name));
    const Reader r{bytes, d.name};
    // Links are entered only once the whole file has been read.
    std::vector<std::pair<from_key, from_link>> links;

    for (int i = 0; i < state_count; ++i) {
      try {
        const long long entry = state_offset + static_cast<long long>(state_size) * i;
        state s;
        const int text = int_of_str_off(bytes, entry + s_text);
        const long long first = int_of_str_off(bytes, entry + s_first_trans);
        const int count = int_of_str_off(bytes, entry + s_trans_count);
        const int trigger = int_of_str_off(bytes, entry + s_trigger);
        s.trigger = r.text(strig_offset, trigger);
        // The table index becomes the weight, so that saving can restore the trigger order even
        // where it differs from the state order. A state whose trigger reads as "" gets no weight.
        if (!s.trigger.empty()) s.weight = trigger;
        s.label = std::to_string(i);
        s.say = tlk_string::string_ref(text);
        // Without this check a negative count would skip the loop and give a state with no
        // transitions.
        if (count < 0) throw Failure(sprintf("negative transition count %d", count));
        for (int k = 0; k < count; ++k) {
          // A state's transitions are consecutive entries of one table shared by the whole file:
          // with first 5 and k 2 the entry starts 32 * 7 = 224 bytes after trans_offset.
          const long long te = trans_offset + static_cast<long long>(trans_size) * (first + k);
          int flags = int_of_str_off(bytes, te + t_flags);
          const int reply = int_of_str_off(bytes, te + t_reply);
          const int journal = int_of_str_off(bytes, te + t_journal);
          const int ttrig = int_of_str_off(bytes, te + t_trigger);
          const int action = int_of_str_off(bytes, te + t_action);
          const std::string target = get_string_of_size(bytes, te + t_target, 8);
          const int target_state = int_of_str_off(bytes, te + t_target_state);
          trans t;
          journal_kind kind = JOURNAL;
          // The kind moves into the journal entry and its bit is cleared. If both bits are set,
          // unsolved wins and the solved bit stays in t.flags, so saving sets both again.
          if (flags & flag_unsolved_journal) {
            kind = UNSOLVED_JOURNAL;
            flags &= ~flag_unsolved_journal;
          } else if (flags & flag_solved_journal) {
            kind = SOLVED_JOURNAL;
            flags &= ~flag_solved_journal;
          }
          if (flags & flag_exit) {
            t.next = next::exit();
          } else {
            // The name is upper-cased like d.name, so a target in the same dialogue compares equal
            // to it and link keys do not depend on the file's letter case.
            t.next = next::absolute(uppercase(target), target_state);
            if (dlg_state.emit_from_comments)
              links.emplace_back(from_key{t.next.dialogue, target_state}, from_link{d.name, i, k});
          }
          if (flags & flag_has_trigger) t.trigger = r.text(ttrig_offset, ttrig);
          if (flags & flag_has_action) t.action = r.text(action_offset, action);
          if (flags & flag_has_journal) t.journal = journal_entry{kind, tlk_string::string_ref(journal)};
          if (flags & flag_has_reply) t.reply = tlk_string::string_ref(reply);
          // 0x1F covers the reply, trigger, action, exit and journal bits, which save_dlg derives
          // again from the fields. Keeping them here would leave a stale bit when a field is later
          // removed.
          t.flags = flags & ~0x1F;
          s.trans.push_back(std::move(t));
        }
        d.states.push_back(std::move(s));
      } catch (const std::exception& e) {
        // The loop's index is known only here, so the cause is logged with the state number before
        // a Failure for the whole file replaces it.
        log_and_print("ERROR: problem loading state %d: %s\n", i, exn_text(e));
        throw Failure(sprintf("%s is not a valid DLG file (problem loading state %d)", d.name, i));
      }
    }
    // A failure in a late state therefore leaves no links of a half-read file in the run-wide
    // table. Links are appended, so loading a dialogue twice enters them twice.
    for (auto& [key, link] : links) dlg_state.from_links[key].push_back(std::move(link));
    return d;
  });
  log_or_print("[%s.DLG] loaded\n", given_name);
  return d;
}

int tlk_ify(const tlk_string& s) {
  switch (s.kind) {
    case tlk_string::STRING_REF: return s.number;
    case tlk_string::LOCAL_STRING: throw Failure("tlk_ify: ls");
    case tlk_string::TRANS_REF: break;
  }
  throw Failure("tlk_ify: ts");
}

std::string convert_raw_text(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    out += text[i];
    // Only white space directly after a ")" is replaced: "A() \n\tB()" becomes "A()\r\nB()", while
    // "A()B()" stays as it is. Converting a result again with the same line end changes nothing.
    if (text[i++] != ')') continue;
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
    if (j > i) out += line_end;
    i = j;
  }
  return out;
}

namespace {

bool has_letter_or_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A text table and the blob its texts go into.
struct Text_table {
  std::string entries;
  int count = 0;
};

struct Writer {
  // File offset at which the blob will start; it must be set before the first add, since each
  // entry stores an absolute offset.
  long long blob_offset = 0;
  std::string blob;

  // Stores the offset and the length after conversion, and returns the text's index in its table.
  // Calls for one table must come in the order its texts are to be numbered. Equal texts get
  // separate entries, which the count checks in save_dlg rely on.
  int add(Text_table& table, std::string_view text) {
    const std::string converted = convert_raw_text(text);
    table.entries += str_of_int(blob_offset + static_cast<long long>(blob.size()));
    table.entries += str_of_int(static_cast<long long>(converted.size()));
    blob += converted;
    return table.count++;
  }
};

// Orders states for numbering their triggers: weighted states first, by
// weight; then states with a trigger, by number; states without either
// are equal.
bool trigger_order(const state* a, int ia, const state* b, int ib) {
  // Equal weights compare as equivalent, and the stable sort then keeps the states in number
  // order.
  if (a->weight && b->weight) return *a->weight < *b->weight;
  if (a->weight || b->weight) return a->weight.has_value();
  const bool ta = !a->trigger.empty(), tb = !b->trigger.empty();
  if (ta && tb) return ia < ib;
  return ta && !tb;
}

}  // namespace

void save_dlg(dlg& d, std::string& buffer) {
  // Declared outside the timed block because the log line after it prints them.
  int S = 0, T = 0, strig = 0, ttrig = 0, actions = 0;
  stats::time("marshal DLG", [&] {
    S = static_cast<int>(d.states.size());
    for (const state& s : d.states) {
      T += static_cast<int>(s.trans.size());
      if (!s.trigger.empty()) ++strig;
      for (const trans& t : s.trans) {
        if (t.trigger) ++ttrig;
        if (t.action) ++actions;
      }
    }
    // Each part starts where the one before ends. With 2 states, 3 transitions, 1 state trigger,
    // no transition triggers and 1 action: transitions at 52 + 32 = 84, state triggers at 84 + 96
    // = 180, transition triggers and actions both at 188, blob at 196.
    const long long trans_offset = header_size + static_cast<long long>(state_size) * S;
    const long long strig_offset = trans_offset + static_cast<long long>(trans_size) * T;
    const long long ttrig_offset = strig_offset + static_cast<long long>(text_entry_size) * strig;
    const long long action_offset = ttrig_offset + static_cast<long long>(text_entry_size) * ttrig;
    Writer w;
    w.blob_offset = action_offset + static_cast<long long>(text_entry_size) * actions;

    for (int i = 0; i < S; ++i) d.states[static_cast<size_t>(i)].label = std::to_string(i);

    // Number the state triggers in weight order.
    std::vector<int> order(static_cast<size_t>(S));
    for (int i = 0; i < S; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return trigger_order(&d.states[static_cast<size_t>(a)], a, &d.states[static_cast<size_t>(b)], b);
    });
    Text_table strig_table, ttrig_table, action_table;
    // Indexed by state number, not by sorted position, since the state entries are written in
    // state order below.
    std::vector<int> strig_number(static_cast<size_t>(S), -1);
    // If states 0 and 1 have weights 2 and 0, state 2 has an unweighted trigger and state 3 has
    // none, the order is 1, 0, 2, 3 and the numbers are 1, 0, 2 and -1 by state.
    for (int i : order) {
      const state& s = d.states[static_cast<size_t>(i)];
      if (!s.trigger.empty()) strig_number[static_cast<size_t>(i)] = w.add(strig_table, s.trigger);
    }

    std::string states, transitions;
    int written = 0;
    for (int i = 0; i < S; ++i) {
      const state& s = d.states[static_cast<size_t>(i)];
      states += str_of_int(tlk_ify(s.say));
      // The running total is the index of this state's first transition, so it must be written
      // before the inner loop advances it.
      states += str_of_int(written);
      states += str_of_int(static_cast<long long>(s.trans.size()));
      states += str_of_int(strig_number[static_cast<size_t>(i)]);
      for (const trans& t : s.trans) {
        int flags = t.flags;
        if (t.reply) flags |= flag_has_reply;
        if (t.trigger) flags |= flag_has_trigger;
        // An action without a letter or digit still gets its table entry below, keeping the count
        // right, but no flag bit, so the reader gives the transition no action.
        if (t.action && has_letter_or_digit(*t.action)) flags |= flag_has_action;
        if (t.next.kind == next::EXIT) flags |= flag_exit;
        if (t.journal) {
          flags |= flag_has_journal;
          if (t.journal->kind == SOLVED_JOURNAL) flags |= flag_solved_journal;
          if (t.journal->kind == UNSOLVED_JOURNAL) flags |= flag_unsolved_journal;
        }
        transitions += str_of_int(flags);
        // Absent fields still take their four bytes, as every entry is 32 bytes long; the flag
        // bits tell the reader which values count.
        transitions += str_of_int(t.reply ? tlk_ify(*t.reply) : -1);
        transitions += str_of_int(t.journal ? tlk_ify(t.journal->text) : 0);
        transitions += str_of_int(t.trigger ? w.add(ttrig_table, *t.trigger) : 0);
        transitions += str_of_int(t.action ? w.add(action_table, *t.action) : 0);
        switch (t.next.kind) {
          // Eight bytes of name and four of state number, both zero.
          case next::EXIT: transitions.append(12, '\0'); break;
          case next::ABSOLUTE:
            transitions += str_to_exact_size(t.next.dialogue, 8);
            transitions += str_of_int(t.next.state_number);
            break;
          case next::SYMBOLIC: throw Failure("emit_dlg symbolic transition");
          case next::COPY_TRANS:
          case next::COPY_TRANS_LATE: throw Failure("unresolved COPY_TRANS");
        }
        ++written;
      }
    }
    // The offsets were computed from the first pass; if this pass wrote another number of entries,
    // everything after that table would lie at the wrong place.
    if (written != T) throw Failure("trans count mismatch");
    if (strig_table.count != strig) throw Failure("strig count mismatch");
    if (ttrig_table.count != ttrig) throw Failure("ttrig count mismatch");
    if (action_table.count != actions) throw Failure("action count mismatch");

    std::string header(signature);
    // The order must match the h_ offsets: eleven numbers of four bytes after the eight-byte
    // signature make 52. For the text tables the offset comes before the count.
    for (long long v : {static_cast<long long>(S), static_cast<long long>(header_size), static_cast<long long>(T),
                        trans_offset, strig_offset, static_cast<long long>(strig), ttrig_offset,
                        static_cast<long long>(ttrig), action_offset, static_cast<long long>(actions),
                        static_cast<long long>(d.flags)})
      header += str_of_int(v);
    // Everything that can reject the dialogue has run by now, so the buffer has not been touched
    // by a failed save. The blob offset equals the size of all parts before the blob.
    buffer.reserve(buffer.size() + static_cast<size_t>(w.blob_offset) + w.blob.size());
    buffer += header;
    buffer += states;
    buffer += transitions;
    buffer += strig_table.entries;
    buffer += ttrig_table.entries;
    buffer += action_table.entries;
    buffer += w.blob;
  });
  log_or_print("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n", d.name, S, T, strig,
               ttrig, actions);
}

state make_state_trans(tlk_string say, std::string label, std::vector<trans> transitions) {
  // The weight stays unset, so trigger_order puts the state after all weighted ones.
  state s;
  s.say = std::move(say);
  s.trans = std::move(transitions);
  s.label = std::move(label);
  return s;
}

// The target has to be resolved to an ABSOLUTE one before save_dlg, which throws on SYMBOLIC.
state make_state(tlk_string say, std::string label, std::string dialogue, std::string target_label) {
  return make_state_trans(std::move(say), std::move(label),
                          {make_trans_of_next(next::symbolic(std::move(dialogue), std::move(target_label), false))});
}

trans make_trans_of_next(kemlu::dlg::next n) {
  trans t;
  t.next = std::move(n);
  return t;
}

trans duplicate_trans(const trans& t) { return t; }

}  // namespace kemlu::dlg
