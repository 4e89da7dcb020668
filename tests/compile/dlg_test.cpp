// The dialogue model and DLG files: golden bytes of built dialogues,
// read-write-read identity, the state-trigger order, journal bits, and a
// table of damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "compile/dlg.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::dlg {
namespace {

using namespace std::string_literals;
using testing::Output_capture;

// Little-endian 32-bit words, written out independently of the codec.
std::string le(std::initializer_list<long long> words) {
  std::string s;
  for (long long w : words) {
    // The conversion to unsigned wraps negative values, so -1 becomes four FF bytes, and 52
    // becomes 34 00 00 00. Only the low 32 bits of a word are written.
    const auto u = static_cast<unsigned long long>(w);
    for (int b = 0; b < 4; ++b) s += static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  return s;
}
// Pads a name with zero bytes to the fixed width of eight: "OTHER" gets three. The name must not
// be longer than eight characters, since the unsigned subtraction would wrap to a huge count.
std::string name8(const char* n) { return std::string(n) + std::string(8 - std::char_traits<char>::length(n), '\0'); }
// The tail of a transition that ends the dialogue: eight bytes of name and four of state number,
// all zero. The count constructor is needed because a literal would stop at its first zero byte.
const std::string zeros12(12, '\0');

tlk_string ref(int n) { return tlk_string::string_ref(n); }

trans to(next n) { return make_trans_of_next(std::move(n)); }

// One state, one answer that ends the dialogue.
dlg minimal() {
  trans t = to(next::exit());
  t.reply = ref(11);
  return dlg{"MIN", {make_state_trans(ref(10), "a", {t})}, 0};
}
// The header is the signature and eleven words: count and offset of states, count and offset of
// transitions, then offset and count for state triggers, transition triggers and actions, and last
// the flags. That makes 8 + 44 = 52 bytes. One 16-byte state ends at 68 and one 32-byte transition
// at 100, where the three empty tables all point. The transition's 9 is the reply bit 1 plus the
// exit bit 8.
const std::string minimal_bytes = "DLG V1.0"s + le({1, 52, 1, 68, 100, 0, 100, 0, 100, 0, 0}) +
                                  le({10, 0, 1, -1}) + le({9, 11, 0, 0, 0}) + zeros12;

// Four states whose triggers are numbered by weight: weighted ones first,
// then the others with triggers, in state order.
dlg weights() {
  // Weights sort upwards, so C() with weight 1 gets index 0 and A() with weight 2 gets index 1.
  // B() has no weight and follows as 2. The last state has no trigger and gets -1.
  dlg d{"WEIGHTS", {}, 3};
  d.states.push_back(make_state_trans(ref(1), "x", {to(next::exit())}));
  d.states.back().weight = 2;
  d.states.back().trigger = "A()";
  d.states.push_back(make_state_trans(ref(2), "y", {to(next::absolute("OTHER", 3))}));
  d.states.back().trigger = "B()";
  // A state without transitions: its record still names a first index, 2, with a count of 0.
  d.states.push_back(make_state_trans(ref(3), "z", {}));
  d.states.back().weight = 1;
  d.states.back().trigger = "C()";
  // A link back into the same dialogue, which the from-link test relies on as well.
  trans back = to(next::absolute("WEIGHTS", 0));
  back.reply = ref(5);
  d.states.push_back(make_state_trans(ref(4), "w", {back}));
  return d;
}
// Four states end at 52 + 64 = 116, three transitions at 116 + 96 = 212 and three trigger records
// of 8 bytes at 236, where the text begins. Each trigger record is an offset and a length, and the
// text follows the index order, not the state order. The last word of a state is its trigger
// index: 1, 2, 0, -1.
const std::string weights_bytes = "DLG V1.0"s + le({4, 52, 3, 116, 212, 3, 236, 0, 236, 0, 3}) +
                                  le({1, 0, 1, 1}) + le({2, 1, 1, 2}) + le({3, 2, 0, 0}) + le({4, 2, 1, -1}) +
                                  le({8, -1, 0, 0, 0}) + zeros12 +                     //
                                  le({0, -1, 0, 0, 0}) + name8("OTHER") + le({3}) +    //
                                  le({1, 5, 0, 0, 0}) + name8("WEIGHTS") + le({0}) +   //
                                  le({236, 3, 239, 3, 242, 3}) + "C()A()B()";

// Journals of the three kinds, carried flag bits, an action of blanks only
// and texts whose parentheses are followed by white space.
dlg journals() {
  // The three transitions cover the journal kinds in turn. The flags set by hand are bits that the
  // model carries along beside the ones the writer derives from the other fields.
  trans t0 = to(next::exit());
  t0.flags = 0x200;
  t0.reply = ref(21);
  t0.journal = journal_entry{SOLVED_JOURNAL, ref(20)};
  t0.trigger = "True()";
  t0.action = "SetGlobal(\"x\",\"GLOBAL\",1)  \n\tExit()";
  trans t1 = to(next::absolute("JOURNAL", 0));
  t1.flags = 0x100;
  t1.journal = journal_entry{UNSOLVED_JOURNAL, ref(22)};
  t1.action = "   ";
  trans t2 = to(next::exit());
  t2.journal = journal_entry{JOURNAL, ref(23)};
  t2.trigger = "See(Player1)  \n\tFalse()";
  return dlg{"JOURNAL", {make_state_trans(ref(7), "only", {t0, t1, t2})}, 0};
}
// The first flags word, 0x31F, is made of reply 1, trigger 2, action 4, exit 8, journal 0x10,
// solved 0x100 and the carried 0x200. In 0x150 the unsolved bit 0x40 and the carried 0x100 stand
// side by side, and the blank action has no bit 4 although it takes action index 1. The text
// starts at 196 and goes transition by transition, trigger before action: 196 + 6 = 202, + 33 =
// 235, + 3 = 238.
const std::string journals_bytes = "DLG V1.0"s + le({1, 52, 3, 68, 164, 0, 164, 2, 180, 2, 0}) +
                                   le({7, 0, 3, -1}) +                                    //
                                   le({0x31F, 21, 20, 0, 0}) + zeros12 +                  //
                                   le({0x150, -1, 22, 0, 1}) + name8("JOURNAL") + le({0}) +  //
                                   le({0x1A, -1, 23, 1, 0}) + zeros12 +                   //
                                   le({196, 6, 238, 21}) + le({202, 33, 235, 3}) +        //
                                   "True()" + "SetGlobal(\"x\",\"GLOBAL\",1)\r\nExit()" + "   " +
                                   "See(Player1)\r\nFalse()";

// Takes a copy on purpose: save_dlg rewrites the state labels of the dialogue it is given, and the
// table rows are const.
std::string saved(dlg d) {
  std::string out;
  save_dlg(d, out);
  return out;
}

using testing::failure_of;

TEST(SaveDlg, MatchesGoldenBytes) {
  Output_capture cap;
  const struct {
    const char* what;
    dlg d;
    const std::string& bytes;
  } cases[] = {
      {"minimal", minimal(), minimal_bytes},
      {"weights", weights(), weights_bytes},
      {"journals", journals(), journals_bytes},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saved(c.d), c.bytes) << c.what;
  }
  // One capture spans all the rows, so the lines must come in table order. The blank action counts
  // as one of the two actions of the third dialogue.
  EXPECT_EQ(cap.console(),
            "[MIN.DLG] saved\t1 states, 1 trans, 0 strig, 0 ttrig, 0 actions\n"
            "[WEIGHTS.DLG] saved\t4 states, 3 trans, 3 strig, 0 ttrig, 0 actions\n"
            "[JOURNAL.DLG] saved\t1 states, 3 trans, 0 strig, 2 ttrig, 2 actions\n");
}

TEST(SaveDlg, AppendsToTheBufferAndRenumbersLabels) {
  Output_capture cap;
  dlg d = weights();
  std::string out = "prefix";
  save_dlg(d, out);
  // Offsets in the file count from the start of the dialogue, not of the buffer: after the six
  // bytes of prefix the state table offset is still 52.
  EXPECT_EQ(out, "prefix" + weights_bytes);
  // Saving replaces each label, "x", "y", "z" and "w" here, with the state's index as text.
  for (size_t i = 0; i < d.states.size(); ++i) EXPECT_EQ(d.states[i].label, std::to_string(i));
  // The second save sees the labels written by the first and gives the
  // same bytes.
  std::string again;
  save_dlg(d, again);
  EXPECT_EQ(again, weights_bytes);
}

// A file can hold only numbered strings and transitions that exit or name a state by number. Each
// row leaves one unresolved item in an otherwise valid dialogue, so the failure can come from that
// item alone.
TEST(SaveDlg, RefusesWhatTheFileCannotHoldAndAppendsNothing) {
  Output_capture cap;
  auto with_say = [](tlk_string s) {
    dlg d = minimal();
    d.states[0].say = s;
    return d;
  };
  auto with_next = [](next n) {
    dlg d = minimal();
    d.states[0].trans[0].next = n;
    return d;
  };
  // The reply and the journal text go through the same conversion as the state's own text, and so
  // fail with the same messages.
  dlg local_reply = minimal();
  local_reply.states[0].trans[0].reply = tlk_string::local_string({"hi", "", "hi", ""});
  dlg trans_journal = minimal();
  trans_journal.states[0].trans[0].journal = journal_entry{JOURNAL, tlk_string::trans_ref(3)};
  const struct {
    dlg d;
    const char* failure;
  } cases[] = {
      {with_say(tlk_string::local_string({"a", "", "a", ""})), "Failure(\"tlk_ify: ls\")"},
      {with_say(tlk_string::trans_ref(1)), "Failure(\"tlk_ify: ts\")"},
      {local_reply, "Failure(\"tlk_ify: ls\")"},
      {trans_journal, "Failure(\"tlk_ify: ts\")"},
      {with_next(next::symbolic("X", "l", false)), "Failure(\"emit_dlg symbolic transition\")"},
      {with_next(next::copy_trans("X", "l")), "Failure(\"unresolved COPY_TRANS\")"},
      {with_next(next::copy_trans_late("X", "l")), "Failure(\"unresolved COPY_TRANS\")"},
  };
  for (const auto& c : cases) {
    dlg d = c.d;
    // Text already in the buffer shows that a failed save leaves it as it was, with no
    // half-written header or table.
    std::string out = "keep";
    EXPECT_EQ(failure_of([&] { save_dlg(d, out); }), c.failure);
    EXPECT_EQ(out, "keep");
  }
  // The "saved" line must not appear for a save that failed.
  EXPECT_EQ(cap.console(), "");
}

TEST(LoadDlg, ReadsWhatWasWritten) {
  Output_capture cap;
  // The name is stored in capitals, while the console line keeps the spelling the caller used.
  dlg d = load_dlg("journal", journals_bytes);
  EXPECT_EQ(cap.console(), "[journal.DLG] loaded\n");
  ASSERT_EQ(d.name, "JOURNAL");
  ASSERT_EQ(d.states.size(), 1u);
  const state& s = d.states[0];
  EXPECT_EQ(s.say, ref(7));
  // The file has no labels, so a state is labelled with its index.
  EXPECT_EQ(s.label, "0");
  // A trigger index of -1 reads as an empty trigger and no weight.
  EXPECT_EQ(s.trigger, "");
  EXPECT_FALSE(s.weight);
  ASSERT_EQ(s.trans.size(), 3u);

  const trans& t0 = s.trans[0];
  // Bits that the other fields express are taken out of the flags: of 0x31F only 0x200 is left,
  // since 0x100 has become SOLVED_JOURNAL.
  EXPECT_EQ(t0.flags, 0x200);
  EXPECT_EQ(t0.reply, ref(21));
  EXPECT_EQ(t0.journal, (journal_entry{SOLVED_JOURNAL, ref(20)}));
  EXPECT_EQ(t0.trigger, "True()");
  // The text was normalised when it was saved, so it differs from the string that journals() set.
  EXPECT_EQ(t0.action, "SetGlobal(\"x\",\"GLOBAL\",1)\r\nExit()");
  EXPECT_EQ(t0.next, next::exit());

  // 0x40 and 0x100 both set: unsolved, and 0x100 stays a carried bit. The
  // blank action had no flag bit, so it is not read back.
  const trans& t1 = s.trans[1];
  EXPECT_EQ(t1.flags, 0x100);
  EXPECT_EQ(t1.journal, (journal_entry{UNSOLVED_JOURNAL, ref(22)}));
  EXPECT_FALSE(t1.action);
  // The record holds -1 as reply here, but it is the clear bit 1 that makes the reply empty.
  EXPECT_FALSE(t1.reply);
  EXPECT_EQ(t1.next, next::absolute("JOURNAL", 0));

  const trans& t2 = s.trans[2];
  EXPECT_EQ(t2.journal, (journal_entry{JOURNAL, ref(23)}));
  EXPECT_EQ(t2.trigger, "See(Player1)\r\nFalse()");
  // The action index in this record is 0, which is also the index of a real action. The flag bit
  // decides, so the first action must not turn up here.
  EXPECT_FALSE(t2.action);
}

// The comparison is between two models read from bytes, not with the hand-built ones, because
// reading changes labels, weights and line ends. Both readings use the name "X", so the names
// agree too.
TEST(LoadDlg, ReadWriteReadGivesTheSameModel) {
  Output_capture cap;
  for (const std::string* bytes : {&minimal_bytes, &weights_bytes, &journals_bytes}) {
    dlg first = load_dlg("X", *bytes);
    dlg copy = first;
    const std::string written = saved(copy);
    EXPECT_EQ(load_dlg("X", written), first);
    // Files without blank actions or white space after parentheses come
    // back byte for byte.
    if (bytes != &journals_bytes) {
      EXPECT_EQ(written, *bytes);
    }
  }
  // The state-trigger order survives: each weight is the old trigger index.
  dlg w = load_dlg("weights", weights_bytes);
  // The weights set by hand were 2, none and 1. After reading, each state with a trigger has one,
  // and sorting by 1, 2, 0 brings back the same table on the next save.
  EXPECT_EQ(w.states[0].weight, 1);
  EXPECT_EQ(w.states[1].weight, 2);
  EXPECT_EQ(w.states[2].weight, 0);
  EXPECT_FALSE(w.states[3].weight);
  EXPECT_EQ(w.flags, 3);
}

TEST(LoadDlg, HeaderForms) {
  Output_capture cap;
  // Exactly 52 bytes, no states: an empty dialogue with the flags word.
  dlg empty = load_dlg("e", "DLG V1.0"s + le({0, 52, 0, 52, 52, 0, 52, 0, 52, 0, 0x1234}));
  EXPECT_TRUE(empty.states.empty());
  EXPECT_EQ(empty.flags, 0x1234);
  // A state table at 48 is the old header form: no flags word, even when
  // the file is longer.
  const std::string old_form = "DLG V1.0"s + le({1, 48, 1, 64, 96, 0, 96, 0, 96, 0}) + le({5, 0, 1, -1}) +
                               le({8, -1, 0, 0, 0}) + zeros12;
  // Without the flags word the header is 8 + 40 = 48 bytes, so the state lies at 48 to 64 and the
  // transition at 64 to 96.
  dlg old = load_dlg("old", old_form);
  // Byte 48 holds the state's text number here; taking it for the flags word would give 5.
  EXPECT_EQ(old.flags, 0);
  ASSERT_EQ(old.states.size(), 1u);
  EXPECT_EQ(old.states[0].say, ref(5));
  EXPECT_EQ(old.states[0].trans[0].next, next::exit());
}

TEST(LoadDlg, UnsolvedBitWithoutJournalIsDropped) {
  Output_capture cap;
  std::string bytes = minimal_bytes;
  // Offset 68 is the flags word of the only transition. The new value keeps exit 8, sets 0x40
  // without the journal bit 0x10, and adds 0x400, which has to be carried through.
  write_int(bytes, 68, 0x8 | 0x40 | 0x400);
  dlg d = load_dlg("m", bytes);
  const trans& t = d.states[0].trans[0];
  EXPECT_FALSE(t.journal);
  EXPECT_EQ(t.flags, 0x400);
  // The new flags also lack bit 1, so the 11 still stored as the reply is ignored.
  EXPECT_FALSE(t.reply);
}

TEST(LoadDlg, TextOutsideTheFileWarnsAndReadsEmpty) {
  Output_capture cap;
  // The blob of the weights file cut after "C()A()": the third trigger's
  // range runs past the end.
  const std::string cut = weights_bytes.substr(0, weights_bytes.size() - 2);
  // The full file has 245 bytes and the cut one 243, while trigger 2 covers 242 to 245. Bad text
  // is only a warning, and loading goes on.
  dlg d = load_dlg("weights", cut);
  EXPECT_EQ(d.states[0].trigger, "A()");
  EXPECT_EQ(d.states[1].trigger, "");
  // The weight goes along with the trigger, so the state reads like one that never had a trigger.
  EXPECT_FALSE(d.states[1].weight);
  EXPECT_EQ(d.states[2].trigger, "C()");
  EXPECT_EQ(cap.console(), "WARNING: WEIGHTS has an invalid trigger/action (2), defaulting to \"\"\n"
                           "[weights.DLG] loaded\n");
  // Negative offsets and lengths are outside too.
  std::string neg = weights_bytes;
  // Offset 212 is the text offset of trigger 0, used by state 2. Offset 232 is 212 + 2 * 8 + 4,
  // the length of trigger 2, used by state 1.
  write_int(neg, 212, -5);
  write_int(neg, 232, -1);
  dlg n = load_dlg("weights", neg);
  EXPECT_EQ(n.states[2].trigger, "");
  EXPECT_EQ(n.states[1].trigger, "");
  // Trigger 1 is untouched and still reads, so one bad range does not spoil its neighbours.
  EXPECT_EQ(n.states[0].trigger, "A()");
}

TEST(LoadDlg, DamagedFilesFailAndNeverReadAsEmpty) {
  std::string far_states = minimal_bytes;
  // Word offsets used below: 8 is the state count, 12 the state table offset and 24 the
  // state-trigger table offset. In a state record, + 4 is the first transition and + 8 the number
  // of transitions.
  write_int(far_states, 12, 1000);
  std::string far_trans = minimal_bytes;
  write_int(far_trans, 52 + 4, 7);  // first transition 7 of 1
  std::string many_trans = minimal_bytes;
  // Three transitions are asked for, but the second would already start at 100, the end of the
  // file.
  write_int(many_trans, 52 + 8, 3);
  std::string neg_trans = minimal_bytes;
  write_int(neg_trans, 52 + 8, -2);
  std::string neg_states = minimal_bytes;
  write_int(neg_states, 8, -1);
  std::string far_strig = weights_bytes;
  write_int(far_strig, 24, 100000);
  std::string huge_offset = minimal_bytes;
  // Adding a record size to this offset would overflow an int, so the bounds check has to hold at
  // this value as well.
  write_int(huge_offset, 12, 0x7FFFFFFF);

  // Unlike text ranges, records outside the file are fatal. Cutting the weights file at 200
  // already fails in state 0, whose trigger record 1 lies at 220. At 99 bytes just one zero byte
  // of an exit transition is gone, and that is refused too. The journals file cut at 186 gives
  // both results: trigger text at 196 is a warning, then action record 0, at 180 to 188, is an
  // error.
  const struct {
    const char* what;
    std::string bytes;
    const char* console;
    const char* failure;
  } cases[] = {
      {"empty file", "", "", "Failure(\"D is not a valid DLG file (wrong signature)\")"},
      {"short signature", "DLG V1.", "", "Failure(\"D is not a valid DLG file (wrong signature)\")"},
      {"other signature", "DLG V2.0"s + std::string(44, '\0'), "",
       "Failure(\"D is not a valid DLG file (wrong signature)\")"},
      {"another format", "BAM V1  "s + std::string(100, '\0'), "",
       "Failure(\"D is not a valid DLG file (wrong signature)\")"},
      {"short header", minimal_bytes.substr(0, 51), "WARNING: D is not a valid DLG file (too small)\n",
       "Failure(\"D is not a valid DLG file (too small)\")"},
      {"state table outside", far_states, "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"state offset at the int limit", huge_offset,
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"transition outside", far_trans, "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"too many transitions", many_trans,
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"negative transition count", neg_trans,
       "ERROR: problem loading state 0: Failure(\"negative transition count -2\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"negative state count", neg_states, "", "Failure(\"D is not a valid DLG file (negative state count)\")"},
      {"state-trigger table outside", far_strig,
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"transition table cut", weights_bytes.substr(0, 200),
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"last transition cut", minimal_bytes.substr(0, 99),
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
      {"action table cut", journals_bytes.substr(0, 186),
       "WARNING: D has an invalid trigger/action (0), defaulting to \"\"\n"
       "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n",
       "Failure(\"D is not a valid DLG file (problem loading state 0)\")"},
  };
  for (const auto& c : cases) {
    Output_capture cap;
    // The messages show "D" because the name is put in capitals here too.
    EXPECT_EQ(failure_of([&] { load_dlg("d", c.bytes); }), c.failure) << c.what;
    EXPECT_EQ(cap.console(), c.console) << c.what;
  }
}

TEST(LoadDlg, RecordsFromLinksUnlessTurnedOff) {
  Output_capture cap;
  // The link table is shared by all loads in the process, so links left by earlier tests have to
  // go first.
  dlg_state.from_links.clear();
  load_dlg("weights", weights_bytes);
  const auto& other = dlg_state.from_links.at(from_key{"OTHER", 3});
  ASSERT_EQ(other.size(), 1u);
  // The key is the target, the entry its source: dialogue, state and transition. The transition
  // number counts within the state, so it is 0 here although the record is number 1 in the file's
  // table.
  EXPECT_EQ(other[0], (from_link{"WEIGHTS", 1, 0}));
  EXPECT_EQ(dlg_state.from_links.at(from_key{"WEIGHTS", 0}), (std::vector<from_link>{{"WEIGHTS", 3, 0}}));
  // A second reading adds to the links already there.
  load_dlg("copy", weights_bytes);
  EXPECT_EQ(dlg_state.from_links.at(from_key{"OTHER", 3}).size(), 2u);

  // A file that fails part-way leaves no links behind.
  dlg_state.from_links.clear();
  std::string damaged = weights_bytes;
  // This is offset 104, the first-transition word of state 3. States 0 to 2 still read well, and
  // state 1 holds a link to OTHER, so the empty table below shows that links of a failed load are
  // not kept.
  write_int(damaged, 52 + 3 * 16 + 4, 99);  // the last state's transitions lie outside
  EXPECT_THROW(load_dlg("weights", damaged), Failure);
  EXPECT_TRUE(dlg_state.from_links.empty());

  // The table is empty at this point, so any entry found afterwards would come from this load.
  dlg_state.emit_from_comments = false;
  load_dlg("weights", weights_bytes);
  // The switch is shared too, and is set back right after the load so that later tests record
  // links again.
  dlg_state.emit_from_comments = true;
  EXPECT_TRUE(dlg_state.from_links.empty());
}

TEST(Dlg, ConvertRawTextAndHelpers) {
  // A run of white space after a closing parenthesis becomes one CR LF, whatever its length or
  // mix, even at the end of the text. With no white space after it, as in "f(x)y", nothing is
  // inserted, and blanks elsewhere stay.
  EXPECT_EQ(convert_raw_text("A()  \n\tB()"), "A()\r\nB()");
  EXPECT_EQ(convert_raw_text("A() \r\n\r\n B() "), "A()\r\nB()\r\n");
  EXPECT_EQ(convert_raw_text("f(x)y ( ) z"), "f(x)y ( )\r\nz");
  EXPECT_EQ(convert_raw_text(""), "");
  // A negative number passes through unchanged; only local strings and translation references are
  // refused.
  EXPECT_EQ(tlk_ify(ref(-1)), -1);

  state s = make_state(ref(1), "start", "OTHER", "end");
  EXPECT_EQ(s.trigger, "");
  EXPECT_FALSE(s.weight);
  ASSERT_EQ(s.trans.size(), 1u);
  // The two names given to make_state become a symbolic transition, which has to be resolved
  // before save_dlg will accept the dialogue.
  EXPECT_EQ(s.trans[0], make_trans_of_next(next::symbolic("OTHER", "end", false)));
  trans t = to(next::exit());
  t.action = "A()";
  trans copy = duplicate_trans(t);
  // Changing the duplicate must leave the source alone, so the two may not share their action
  // text.
  copy.action = "B()";
  EXPECT_EQ(t.action, "A()");
}

}  // namespace
}  // namespace kemlu::dlg
