// The mod-file entry points for dialogues, scripts and translations.
#include "tp/load_files.h"

#include <cstdio>
#include <exception>

#include "compile/baf_grammar.tab.hpp"
#include "compile/baf_print.h"
#include "compile/bcs_grammar.tab.hpp"
#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dcompile.h"
#include "compile/dlg.h"
#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu::load_files {

// Reads dialogue, script and translation sources into parsed lists or compiled bytes and writes
// results to disk. Sources named by file go through parsing::parse_file, texts in memory through
// parse_buffer_with, and TRB bytes through the bounds-checked Trb_reader. D work shares
// dcompile::state: handle_d_filename queues actions there, emit_dlg_files compiles and saves them,
// and both clear the state on failure, as does handle_d_buffer. Compiled output is built
// completely in memory before write_file opens the target.
void parse_buffer_with(const std::string& name, std::string text, std::string_view label,
                       const std::function<void(Lexbuf&)>& entry) {
  const parsing::Position_scope scope;
  std::shared_ptr<Lexbuf> lexbuf = parsing::lex_init_from_string(name, std::move(text));
  try {
    stats::time(label, [&] { entry(*lexbuf); });
  } catch (...) {
    const std::string message = exn_text(std::current_exception());
    parsing::report("", message);
    log_and_print("ERROR: parsing [%s]: %s\n", name, message);
    throw;
  }
  log_or_print_modder("[%s] parsed\n", name);
}

// ---------------------------------------------------------------------------
// TRB files: "TRB V1.0", the number of entries (32 bits), then each entry
// as its number (32 bits), its kind (one byte: 0 string-table index, 1
// local string, 2 translation reference) and its value: a 32-bit number,
// or for a local string its four texts (male, male sound, female, female
// sound), each a 32-bit length and its bytes. Numbers are little-endian.

namespace {

// Written by encode_trb and compared by decode_trb, so changing it makes existing TRB files
// unreadable.
const std::string_view trb_signature = "TRB V1.0";

void put_text(std::string& out, const std::string& text) {
  // The length counts bytes, not characters, and no terminator follows, so an empty text is just
  // four zero bytes.
  out += str_of_int32(static_cast<std::int32_t>(text.size()));
  out += text;
}

// Reads a TRB file from its start; every read is checked against what is
// left, so nothing is sized by a damaged count or length.
struct Trb_reader {
  // Both members are views: the reader owns nothing, and the buffers behind them must outlive it.
  std::string_view name;
  std::string_view bytes;
  // Never passes bytes.size(), because each read checks left() before moving it. The unsigned
  // subtraction in left() relies on that.
  size_t pos = 0;

  [[noreturn]] void bad(std::string_view why) const {
    throw Failure(sprintf("%s is not a valid TRB file (%s)", name, why));
  }
  size_t left() const { return bytes.size() - pos; }
  std::uint32_t u32() {
    if (left() < 4) bad("truncated");
    const auto v = static_cast<std::uint32_t>(uint32_of_str_off(bytes, static_cast<long long>(pos)));
    pos += 4;
    return v;
  }
  // Goes through a signed 32-bit type so that negative numbers survive the round trip: the bytes
  // FF FF FF FF give -1.
  int i32() { return static_cast<int>(static_cast<std::int32_t>(u32())); }
  int byte() {
    if (left() < 1) bad("truncated");
    // The unsigned cast keeps a byte such as 0xFF at 255 instead of a negative kind.
    return static_cast<unsigned char>(bytes[pos++]);
  }
  std::string text() {
    const std::uint32_t n = u32();
    // Checked before the string is built, so a length of 4294967295 with ten bytes left fails
    // without allocating. Comparing with left() also avoids a sum that could overflow.
    if (n > left()) bad("truncated");
    std::string s(bytes.substr(pos, n));
    pos += n;
    return s;
  }
};

}  // namespace

std::string encode_trb(const tra_list& entries) {
  std::string out(trb_signature);
  // The count comes before the entries. A list with one string reference takes 8 + 4 + 4 + 1 + 4 =
  // 21 bytes in all.
  out += str_of_int32(static_cast<std::int32_t>(entries.size()));
  for (const auto& [number, value] : entries) {
    out += str_of_int32(number);
    out += static_cast<char>(value.kind);
    if (value.kind == tlk_string::LOCAL_STRING) {
      put_text(out, value.local.male);
      put_text(out, value.local.male_sound);
      put_text(out, value.local.female);
      put_text(out, value.local.female_sound);
    } else {
      // String-table and translation references both carry a single number, so they share this
      // branch; only the kind byte tells them apart.
      out += str_of_int32(value.number);
    }
  }
  return out;
}

tra_list decode_trb(std::string_view name, std::string_view bytes) {
  Trb_reader r{name, bytes};
  if (bytes.substr(0, trb_signature.size()) != trb_signature) r.bad("wrong signature");
  r.pos = trb_signature.size();
  // The count is bounded before memory is reserved for it. An entry needs at least 4 bytes of
  // number, 1 of kind and 4 of value, so 18 bytes left allow a count of 2 but not 3.
  const std::uint32_t count = r.u32();
  // The smallest entry takes 9 bytes.
  if (count > r.left() / 9) r.bad("truncated");
  tra_list entries;
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const int number = r.i32();
    const int kind = r.byte();
    switch (kind) {
      case tlk_string::STRING_REF: entries.emplace_back(number, tlk_string::string_ref(r.i32())); break;
      case tlk_string::TRANS_REF: entries.emplace_back(number, tlk_string::trans_ref(r.i32())); break;
      case tlk_string::LOCAL_STRING: {
        lse l;
        // The four reads are separate statements because their order must match the order in which
        // encode_trb puts the texts.
        l.male = r.text();
        l.male_sound = r.text();
        l.female = r.text();
        l.female_sound = r.text();
        entries.emplace_back(number, tlk_string::local_string(std::move(l)));
        break;
      }
      default: r.bad(sprintf("unknown entry kind %d", kind));
    }
  }
  if (r.left() != 0) r.bad(sprintf("%d bytes after the last entry", r.left()));
  return entries;
}

// ---------------------------------------------------------------------------
// Translations.

namespace {

// A TRB file, read from the disk only.
tra_list read_trb(const std::string& name) {
  return stats::time("parsing .trb files", [&] {
    // Binary mode is required: lengths in the file count raw bytes, and a text-mode read that
    // dropped a CR would shift every field after it.
    std::FILE* f = platform::open_channel(name, platform::Channel::READ, platform::Translation::BINARY);
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread returns 0 both at the end of the file and on an error, so ferror decides which it was.
    // It must be asked before fclose, after which the handle is invalid.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw Sys_error(name + ": read error");
    return decode_trb(name, bytes);
  });
}

tra_list parse_tra(const std::string& name) {
  auto list = parsing::parse_file(true, parse_source::file(name), "parsing .tra files", d_grammar::tra_file);
  // Reached only after a successful parse, so a TRA file that fails leaves the flag as it was.
  dc::state.using_setup_tra_strings = false;
  return list;
}

bool is_trb(const std::string& name) { return uppercase(split(name).second) == "TRB"; }

// Neither on the disk nor in the in-memory file table.
bool tra_missing(const std::string& name) {
  // A negative size means that the file is not on disk; an empty file has size 0 and counts as
  // present.
  if (file_size(name) >= 0 || inlined_files.find(name)) return false;
  log_and_print_modder("%s file not found. Skipping...\n", name);
  return true;
}

}  // namespace

void handle_tra_filename(const std::string& name) {
  if (tra_missing(name)) return;
  tra_list list;
  if (is_trb(name)) {
    try {
      list = read_trb(name);
    } catch (...) {
      log_and_print("TRB trouble: %s\n\n", exn_text(std::current_exception()));
      throw;
    }
  } else {
    list = parse_tra(name);
  }
  log_or_print("[%s] has %d translation strings\n", name, list.size());
  // parse_tra has already done this for a TRA file; the line matters for a TRB file.
  dc::state.using_setup_tra_strings = false;
  // Runs after the complete list has been read, so a file that fails halfway adds no strings.
  stats::time("adding translation strings", [&] { dc::add_trans_strings(list); });
}

tra_list get_tra_list_filename(const std::string& name) {
  if (tra_missing(name)) return {};
  tra_list list = is_trb(name) ? read_trb(name) : parse_tra(name);
  log_or_print("[%s] has %d translation strings\n", name, list.size());
  return list;
}

// ---------------------------------------------------------------------------
// Writing.

void write_file(const std::string& path, std::string_view bytes, bool binary) {
  write_file_internal(true, path, bytes, binary);
}

void write_file_internal(bool backup, const std::string& path, std::string_view bytes, bool binary) {
  std::FILE* f = open_for_writing_internal(backup, path, binary);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only here, so the result of fclose counts too. It is called
  // before the check below, so the file is also closed after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw Sys_error(path + ": write error");
}

// ---------------------------------------------------------------------------
// Dialogues.

void handle_d_filename(const std::string& name) {
  try {
    auto actions = parsing::parse_file(true, parse_source::file(name), "parsing .d files", d_grammar::d_file);
    dcompile::queue_d_actions(name, std::move(actions));
  } catch (...) {
    // This also drops the actions queued from earlier D files, not just those of the failing one.
    dcompile::clear_state();
    throw;
  }
}

void emit_dlg_files(game& g, const std::string& folder) {
  if (dcompile::state.pending_d_actions.empty()) {
    dcompile::clear_state();
    return;
  }
  try {
    // The whole queue is compiled before the first file is written, so a compile error leaves
    // every DLG file untouched.
    stats::time("process .D files", [&] { dcompile::compile_pending(g); });
  } catch (...) {
    dcompile::clear_state();
    throw;
  }
  for (auto& e : dcompile::state.available_dlgs) {
    const std::string path = folder + "/" + e.name + ".dlg";
    try {
      std::string bytes;
      bytes.reserve(32768);
      // Serialised into memory first: if this fails, the target has not been opened yet.
      dlg::save_dlg(e.dialogue, bytes);
      stats::time("saving files", [&] { write_file(path, bytes, true); });
    } catch (...) {
      const std::string message = exn_text(std::current_exception());
      // The message is already copied and path is a local string, so both can still be printed.
      // The reference e must not be used after this call.
      dcompile::clear_state();
      log_and_print("ERROR: problem saving [%s]: %s\n", path, message);
      throw;
    }
  }
  dcompile::clear_state();
}

std::string handle_d_buffer(game& g, const std::string& name, const std::string& text) {
  try {
    auto actions = parse_buffer(name, text, "parsing .d files", d_grammar::d_file);
    if (actions.size() != 1 || actions[0].kind() != d_action::CREATE)
      throw Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
    // Copied now because actions[0] is moved into the queue below; the name is needed afterwards
    // to find the compiled dialogue.
    const std::string created = actions[0].get_if<d_action::Create>()->dialogue.name;
    std::deque<dcompile::queued_action> queue;
    queue.push_back(dcompile::queued_action{name, std::move(actions[0])});
    dcompile::dc(g, std::move(queue));
    dlg::dlg* d = dcompile::state.available_dlgs.find(created);
    if (!d) throw Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
    std::string bytes;
    bytes.reserve(32768);
    // The pointer d leads into the compiler's state, so the bytes must be made before that state
    // is cleared.
    dlg::save_dlg(*d, bytes);
    dcompile::clear_state();
    return bytes;
  } catch (...) {
    dcompile::clear_state();
    throw;
  }
}

std::string handle_dlg_buffer(game& g, const std::string& name, const std::string& bytes) {
  // Loaded before the switches below change, so only the printing runs with them off.
  const dlg::dlg d = dlg::load_dlg(name, bytes);
  auto& st = dprint::state;
  // Captures the three global switches when created and puts them back in its destructor, so an
  // exception from emit_d cannot leave them off for later printing.
  struct Restore {
    bool from = dlg::dlg_state.emit_from_comments;
    bool comments = dprint::state.emit_comments;
    bool text = dprint::state.emit_text;
    ~Restore() {
      dlg::dlg_state.emit_from_comments = from;
      dprint::state.emit_comments = comments;
      dprint::state.emit_text = text;
    }
  } restore;
  dlg::dlg_state.emit_from_comments = false;
  st.emit_comments = false;
  st.emit_text = false;
  std::string out;
  out.reserve(bytes.size());
  dprint::emit_d(d, name, g.dialog, g.female(), out, nullptr, std::nullopt, dprint::keep_action, false, false);
  return out;
}

std::string reprint_d_action(const std::string& text, const dprint::strref_printer& printer) {
  const parsing::Position_scope scope;
  std::string result;
  try {
    std::shared_ptr<Lexbuf> lexbuf = parsing::lex_init_from_string("printing DLG", text);
    const std::vector<action> actions = baf_grammar::action_list(*lexbuf);
    std::string printed;
    printed.reserve(text.size());
    baf_print::print_script_text(load::the_game(), script_output::to_buffer(printed),
                                 printable_script::of_actions(actions), false, printer);
    // The result is set only once printing has finished, so a failure midway cannot return a
    // half-printed text.
    result = std::move(printed);
  } catch (...) {
    result = text;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Scripts.

script handle_baf_filename(const std::string& name) {
  return parsing::parse_file(true, parse_source::file(name), "parsing .baf files", baf_grammar::baf_file);
}

void compile_baf_filename(const std::string& name, game& g) {
  try {
    const script s = handle_baf_filename(name);
    // For example, "mymod/scripts/Guard.baf" becomes "override/Guard.bcs".
    const std::string path = "override/" + split(basename(name)).first + ".bcs";
    std::string bytes;
    bcs::save_bcs(g, script_output::to_buffer(bytes), s, path);
    write_file(path, bytes, true);
  } catch (...) {
    log_and_print("ERROR: error compiling [%s]: %s\n", name, exn_text(std::current_exception()));
    throw;
  }
}

script handle_script_buffer(const std::string& name, const std::string& text) {
  // The test ignores case, so "x.baf" is BAF; a name without an extension goes to the BCS reader.
  if (uppercase(split(name).second) == "BAF")
    return parse_buffer(name, text, "parsing .baf files", baf_grammar::baf_file);
  return parse_buffer(name, text, "parsing .bcs files", bcs_grammar::bcs_file);
}

}  // namespace kemlu::load_files
