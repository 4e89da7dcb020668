// Compiled scripts: default values, the specifier-position and joined-
// string tables, and the BCS writer with its check of resource
// arguments. The reader is the grammar of src/bcs_grammar.y.
#include "compile/bcs.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/error.h"
#include "base/format.h"
#include "base/modder.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

void script_output::append(std::string_view text) const {
  // The destination is fixed by kind_: a buffer grows in memory, while a channel is written with
  // fwrite and can fail.
  if (kind_ == To_buffer) {
    buffer_->append(text);
    return;
  }
  // An empty text leaves the channel untouched.
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), channel_) != text.size()) {
    // errno is saved before the message is built, because building it may change errno. A short
    // write that left errno at 0 is reported as EIO.
    const int e = errno;
    throw Sys_error(std::string("writing a compiled script: ") + std::strerror(e ? e : EIO));
  }
}

}  // namespace kemlu

namespace kemlu::bcs {

// Each call returns a fresh value with its default members, which the caller may change freely.
rect empty_rect() { return rect{}; }
object_param empty_object_param() { return object_param{}; }
trigger empty_trigger() { return trigger{}; }
action empty_action() { return action{}; }

// ---------------------------------------------------------------------------
// Object-specifier positions.

namespace {

using O = object_param;

// Pairs each bracket position with the IDS file that names its values and the member that holds
// them. print_obj walks these tables, and their order matches the order in which
// Writer::write_object puts the numbers, so a change to one needs the same change in the other.
constexpr object_position bg_positions[] = {
    {"EA", &O::ea},           {"GENERAL", &O::general}, {"RACE", &O::race},  {"CLASS", &O::character_class},
    {"SPECIFIC", &O::specific}, {"GENDER", &O::gender}, {"ALIGN", &O::alignment},
};
// SUBRACE takes the fourth place and CLASS moves behind the alignment, whose file has its own name
// here. The last two members are written after the object's name in the compiled form but still
// count as positions 8 and 9.
constexpr object_position iwd2_positions[] = {
    {"EA", &O::ea},
    {"GENERAL", &O::general},
    {"RACE", &O::race},
    {"SUBRACE", &O::subrace},
    {"SPECIFIC", &O::specific},
    {"GENDER", &O::gender},
    {"ALIGNMNT", &O::alignment},
    {"CLASS", &O::character_class},
    {"AVCLASS", &O::avclass},
    {"CLASSMSK", &O::classmask},
};
// FACTION and TEAM come straight after EA, which pushes GENERAL from index 1 to index 3.
constexpr object_position pst_positions[] = {
    {"EA", &O::ea},       {"FACTION", &O::faction}, {"TEAM", &O::team},     {"GENERAL", &O::general},
    {"RACE", &O::race},   {"CLASS", &O::character_class}, {"SPECIFIC", &O::specific},
    {"GENDER", &O::gender}, {"ALIGN", &O::alignment},
};

[[noreturn]] void no_style() { throw Failure("No scripting style specified."); }

}  // namespace

std::span<const object_position> object_positions(script_style style) {
  switch (style) {
    case script_style::BG1:
    case script_style::BG2:
    case script_style::IWD1:
      return bg_positions;
    case script_style::IWD2:
      return iwd2_positions;
    case script_style::PST:
      return pst_positions;
    // Yields an empty span instead of an exception, so callers that need a style must test for
    // this themselves.
    case script_style::NO_STYLE:
      break;
  }
  return {};
}

std::string ids_file_of_object_position(script_style style, int n) {
  const std::span<const object_position> p = object_positions(style);
  // Positions count from 0: under BG2, 6 is ALIGN and 7 fails. The sign is tested before the cast,
  // which would turn a negative n into a huge index.
  if (n < 0 || static_cast<size_t>(n) >= p.size())
    throw Failure(sprintf("Don't know what to do with the %dth specifier", n));
  return p[static_cast<size_t>(n)].ids_file;
}

// ---------------------------------------------------------------------------
// Joined strings.

int is_concat_string(script_style style, std::int32_t n) {
  // The result is a mode: 0 for plain strings, 1 when str1 is joined, 2 when both are, 3 when an
  // action's str2 holds two parts around a colon. Triggers and actions share this one table, told
  // apart by nothing but the number. The numbers in this first switch answer alike for every
  // style, even NO_STYLE.
  switch (n) {
    case 30: case 109: case 115: case 256: case 268: case 335:
    case 0x400F: case 0x4034: case 0x4035:
      return 1;
    default:
      break;
  }
  switch (style) {
    case script_style::BG1:
    case script_style::BG2:
      return n == 246 || n == 297 ? 1 : 0;
    case script_style::IWD1:
      return n == 243 ? 2 : 0;
    case script_style::IWD2:
      switch (n) {
        case 247: case 306: case 307: case 308: case 0x40A5:
          return 1;
        case 243: case 248: case 0x40A6:
          return 2;
        case 289:
          // The one number with mode 3.
          return 3;
        default:
          return 0;
      }
    case script_style::PST:
      switch (n) {
        case 141: case 165: case 244: case 245: case 260:
        case 0x407F: case 0x4080: case 0x4081: case 0x4095: case 0x409C:
          return 1;
        case 202: case 261:
          return 2;
        default:
          break;
      }
      // These ranges are reached only by numbers the switch above did not settle: 243 gives 2
      // here, while 244 has already returned 1.
      if (n >= 227 && n <= 232) return 1;
      if ((n >= 233 && n <= 243) || (n >= 0x4082 && n <= 0x4088)) return 2;
      return 0;
    case script_style::NO_STYLE:
      break;
  }
  // Reached only under NO_STYLE, with a number that the first switch does not list.
  no_style();
}

// ---------------------------------------------------------------------------
// Resource arguments.

namespace {

using Extensions = std::span<const char* const>;

// One array per resource type, so that the functions below can return a span that stays valid.
// Where there are two extensions, their order is the order of the lookup and of the names in the
// message.
constexpr const char* itm[] = {"itm"};
constexpr const char* spl[] = {"spl"};
constexpr const char* are[] = {"are"};
constexpr const char* cre[] = {"cre"};
constexpr const char* dlg[] = {"dlg"};
constexpr const char* bcs_ext[] = {"bcs"};
constexpr const char* two_da[] = {"2da"};
constexpr const char* wav[] = {"wav"};
constexpr const char* sto[] = {"sto"};
constexpr const char* mve[] = {"mve"};
constexpr const char* bmp[] = {"bmp"};
constexpr const char* vvc_bam[] = {"vvc", "bam"};

// The resource types a trigger's strings name (both of them).
Extensions trigger_extensions(std::int32_t id) {
  // The match is on the number alone, whatever the script style. An empty result means the strings
  // are not taken as resource names, and check_resref then skips them.
  switch (id) {
    case 0x0001: case 0x0009: case 0x4042: case 0x4061: case 0x4075: case 0x4077: case 0x4078:
    case 0x4079: case 0x407A: case 0x407B: case 0x407C: case 0x407F: case 0x40A9: case 0x40C2:
      return itm;
    case 0x4031:
      return spl;
    case 0x407E: case 0x40D4:
      return are;
    default:
      return {};
  }
}

// The resource types an action's string at position 1 or 2 names.
Extensions action_extensions(std::int32_t id, int position) {
  switch (id) {
    case 227: case 250:
      // The explicit spans give both branches one type, since the arrays differ in length.
      return position == 1 ? Extensions(cre) : Extensions(vvc_bam);
    case 225:
      return position == 1 ? Extensions(are) : Extensions(vvc_bam);
    case 350: case 351:
      // The second string of these actions is not checked.
      return position == 1 ? Extensions(are) : Extensions();
    case 7: case 194: case 219: case 228: case 231: case 232: case 233: case 238: case 252: case 295: case 323:
      // From here on position plays no part: both strings are checked against the same list, and
      // an empty one is skipped later.
      return cre;
    case 9: case 11: case 14: case 15: case 34: case 82: case 97: case 116: case 140: case 169: case 188:
    case 193: case 204: case 257: case 278: case 292:
      return itm;
    case 31: case 95: case 113: case 114: case 160: case 181: case 191: case 192: case 240: case 279:
    case 318: case 319: case 337:
      return spl;
    case 91: case 108: case 110: case 170: case 185: case 189: case 197: case 251: case 264: case 277:
    case 310: case 347:
      return are;
    case 137: case 138: case 266: case 293: case 294: case 334:
      return dlg;
    case 60: case 120:
      return bcs_ext;
    case 161: case 199: case 220: case 226:
      return two_da;
    case 26:
      return wav;
    case 150:
      return sto;
    case 167:
      return mve;
    case 341:
      return bmp;
    case 272: case 273:
      return vvc_bam;
    default:
      return {};
  }
}

// Whether an override folder holds the file above the size that files
// are read whole to; the lookup refuses such a file and goes on as if it
// were not there.
bool too_large_in_override(const game& g, const std::string& file) {
  // The limit itself is still allowed; only a larger file counts.
  for (const std::string& folder : g.override_paths)
    if (file_size(folder + "/" + file) > max_file_size) return true;
  return false;
}

// Whether the game has the resource under one of the extensions. A file
// too large to be read whole exists; any other failure means it does
// not.
bool resource_exists(game& g, const std::string& name, Extensions extensions) {
  // One extension that loads with some content is enough. An empty resource counts as absent, and
  // the loop moves on to the next extension.
  for (const char* ext : extensions) {
    try {
      load::state.quiet_lookup = true;
      if (!load::load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext).bytes.empty()) return true;
    } catch (const Failure& f) {
      // A file of the current folder above the size limit, refused as
      // "error loading PATH".
      if (f.message().starts_with("error loading ")) return true;
      // An override file over the limit does not show up as the loading error tested above, so the
      // folders are looked at directly.
      if (is_implicit(name) && too_large_in_override(g, name + "." + ext)) return true;
    } catch (const Error&) {
    }
  }
  return false;
}

// Reports a string argument that names a resource the game lacks.
void check_resref(game& g, const std::string& text, Extensions extensions, const char* what, std::int32_t id) {
  // Nothing to check when the string is empty or when the number does not name a resource at this
  // position.
  if (text.empty() || extensions.empty()) return;
  if (resource_exists(g, text, extensions)) return;
  // Joins the extensions that were tried, so a failed lookup with two of them reads as
  // NAME.vvc/bam.
  std::string joined;
  for (const char* ext : extensions) {
    if (!joined.empty()) joined += '/';
    joined += ext;
  }
  modder::handle_deb("MISSING_RESREF",
                     sprintf("POSSIBLE ERROR: file %s.%s is not found in %s %d.\n", text, joined, what, id));
}

void check_trigger(game& g, const trigger& t) {
  // Leaving early also spares the resource loads that the checks would cost for each trigger.
  if (modder::get("MISSING_RESREF") == modder_mode::NONE) return;
  check_resref(g, t.str1, trigger_extensions(t.id), "trigger", t.id);
  check_resref(g, t.str2, trigger_extensions(t.id), "trigger", t.id);
}

void check_action(game& g, const action& a) {
  if (modder::get("MISSING_RESREF") == modder_mode::NONE) return;
  // Unlike a trigger, an action can name a different resource type in each string, hence the
  // position argument.
  check_resref(g, a.str1, action_extensions(a.id, 1), "action", a.id);
  check_resref(g, a.str2, action_extensions(a.id, 2), "action", a.id);
}

// ---------------------------------------------------------------------------
// Writing.

// A double quote would end the string early when the file is read back.
void check_quotes(const script& s, std::string_view name) {
  // Covers the strings that Writer passes to quoted: both strings of a trigger and its object's
  // name, and for an action both strings and three object names. A string field added to the
  // writer has to be added here too.
  auto check = [&](const std::string& text) {
    if (text.find('"') != std::string::npos)
      throw Failure(sprintf("cannot write [%s]: the text [%s] holds a double quote, which a compiled script cannot store",
                            name, text));
  };
  for (const cr& block : s) {
    for (const trigger& t : block.triggers) {
      check(t.str1);
      check(t.str2);
      check(t.object.name);
    }
    for (const response& r : block.responses)
      for (const action& a : r.actions) {
        check(a.actor.name);
        check(a.object2.name);
        check(a.object3.name);
        check(a.str1);
        check(a.str2);
      }
  }
}

// Produces the compiled text in one pass, appending to the caller's string. The style is copied at
// construction and decides the layout of objects and of trigger points. Spaces and line feeds are
// part of the format: some numbers run straight into the next marker or quote, so num and num_sp
// are not interchangeable.
class Writer {
 public:
  Writer(game& g, std::string& out) : g_(g), style_(g.script_style), out_(out) {}

  void write_script(const script& s) {
    // A section opens and closes with the same marker. SC holds the CR blocks; a block holds its
    // triggers between two CO lines and its responses between two RS lines.
    put("SC\n");
    for (const cr& block : s) {
      put("CR\nCO\n");
      for (const trigger& t : block.triggers) write_trigger(t);
      put("CO\nRS\n");
      for (const response& r : block.responses) {
        put("RE\n");
        // No separator follows the weight, so a response of weight 100 reads "100AC" when an
        // action comes next and "100RE" when it has none.
        num(r.weight);
        for (const action& a : r.actions) write_action(a);
        put("RE\n");
      }
      put("RS\nCR\n");
    }
    put("SC\n");
  }

 private:
  void put(std::string_view s) { out_ += s; }
  void num(long long n) {
    // The longest value, the smallest 64-bit number, takes 20 characters, so the conversion cannot
    // run out of room. to_chars writes no terminating zero, hence the append by pointers.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
  }
  // The number followed by one space.
  void num_sp(long long n) {
    num(n);
    out_ += ' ';
  }
  void quoted(const std::string& s) {
    out_ += '"';
    out_ += s;
    out_ += '"';
  }
  void rect_text(const rect& r) {
    out_ += '[';
    num(r.x1);
    out_ += '.';
    num(r.y1);
    out_ += '.';
    num(r.x2);
    out_ += '.';
    num(r.y2);
    out_ += ']';
  }

  void write_trigger(const trigger& t) {
    check_trigger(g_, t);
    // Tested before the opening marker, so this failure leaves no half-written trigger in the
    // text.
    if (style_ == script_style::NO_STYLE) no_style();
    put("TR\n");
    num_sp(t.id);
    num_sp(t.int1);
    // The negation flag sits between int1 and int2. Under BG2 a plain trigger 0x400F with int1 set
    // to 1 starts with "16399 1 0 0 0 " and goes on with its strings.
    num_sp(t.negated ? 1 : 0);
    num_sp(t.int2);
    num_sp(t.int3);
    // Only this style stores a trigger's point, and its coordinates are split by a comma where a
    // rectangle uses periods.
    if (style_ == script_style::PST) {
      out_ += '[';
      num(t.point.x);
      out_ += ',';
      num(t.point.y);
      put("] ");
    }
    quoted(t.str1);
    out_ += ' ';
    quoted(t.str2);
    out_ += ' ';
    write_object(t.object);
    put("TR\n");
  }

  void write_action(const action& a) {
    check_action(g_, a);
    put("AC\n");
    // The number runs straight into the actor's opening marker, as in "30OB".
    num(a.id);
    write_object(a.actor);
    write_object(a.object2);
    write_object(a.object3);
    num_sp(a.int1);
    // An action's point is written under every style, as two plain numbers without brackets.
    num_sp(a.point.x);
    num_sp(a.point.y);
    num_sp(a.int2);
    // No space here: the first string's quote follows int3 directly.
    num(a.int3);
    quoted(a.str1);
    out_ += ' ';
    quoted(a.str2);
    put(" AC\n");
  }

  void write_object(const object_param& o) {
    if (style_ == script_style::NO_STYLE) no_style();
    put("OB\n");
    // EA leads in all styles; the switch below puts the rest in the order of the position tables.
    num_sp(o.ea);
    switch (style_) {
      case script_style::BG1:
      case script_style::BG2:
      case script_style::IWD1:
        for (std::int32_t n : {o.general, o.race, o.character_class, o.specific, o.gender, o.alignment}) num_sp(n);
        break;
      case script_style::IWD2:
        for (std::int32_t n : {o.general, o.race, o.subrace, o.specific, o.gender, o.alignment, o.character_class})
          num_sp(n);
        break;
      case script_style::PST:
        for (std::int32_t n : {o.faction, o.team, o.general, o.race, o.character_class, o.specific, o.gender,
                               o.alignment})
          num_sp(n);
        break;
      case script_style::NO_STYLE:
        break;
    }
    // Stored from id1 to id5, the reverse of the order in which print_obj writes them.
    for (std::int32_t n : {o.id1, o.id2, o.id3, o.id4, o.id5}) num_sp(n);
    // The rectangle is written even when it is all zeros, whereas the script printer leaves such a
    // one out.
    if (style_ != script_style::BG1 && style_ != script_style::BG2) {
      rect_text(o.rect);
      out_ += ' ';
    }
    quoted(o.name);
    // Here the name is followed by a space and the last two specifiers. In the other styles the
    // closing marker touches the quote.
    if (style_ == script_style::IWD2) {
      out_ += ' ';
      num_sp(o.avclass);
      num_sp(o.classmask);
    }
    put("OB\n");
  }

  game& g_;
  script_style style_;
  std::string& out_;
};

}  // namespace

void save_bcs(game& g, const script_output& out, const script& s, std::string_view name) {
  stats::time("marshal BCS", [&] {
    // Runs before the writer, so a script refused for a double quote adds nothing to the output.
    check_quotes(s, name);
    // Built whole, then appended at once; a failure part-way still leaves
    // what was written before it in the output.
    std::string text;
    try {
      Writer(g, text).write_script(s);
    } catch (...) {
      out.append(text);
      throw;
    }
    out.append(text);
  });
}

}  // namespace kemlu::bcs
