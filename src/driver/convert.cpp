// The command-line conversions of dialogues and scripts.
#include "driver/convert.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "compile/baf_print.h"
#include "compile/bcs.h"
#include "compile/dc.h"
#include "compile/dlg.h"
#include "compile/dprint.h"
#include "tp/load_files.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "base/util.h"
#include "base/version.h"

namespace kemlu::convert {

namespace {

using options::run;

// Call it only from inside a catch block: elsewhere std::current_exception() gives a null pointer.
std::string current_text() { return exn_text(std::current_exception()); }

// A name rooted at the file system's top or a drive.
bool is_absolute(const std::string& path) { return !is_implicit(path) && path[0] != '.'; }

// A channel that must be closed before its file is complete.
void close_checked(std::FILE* f, const std::string& path) {
  // Buffered bytes may reach the disk only during fclose, so a full disk can first show up here.
  // The stream is gone even when fclose fails, and the caller must not close it again.
  if (std::fclose(f) != 0) throw Sys_error(path + ": write error");
}
// Empty text passes, since zero bytes asked for and zero written compare equal.
void write_checked(std::FILE* f, std::string_view text, const std::string& path) {
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) throw Sys_error(path + ": write error");
}

// A dialogue read for printing.
struct Loaded {
  std::string n;  // the argument, upper-cased, without its extension
  std::string e;  // its extension
  dlg::dlg dialogue;
  std::string source;  // where its bytes came from
  std::string d_path;
  std::string tra_path;
};

// A dialogue that is found but cannot be parsed logs two lines, "problem loading" from the inner
// handler and "problem handling" from the outer one. A failed lookup logs only the second.
Loaded load_one(game& g, const std::string& n, const std::string& e) {
  try {
    auto res = load::load_resource("DLG decompile command", g, true, n, e);
    const std::string name = basename(n);
    Loaded l{n, e, {}, res.path, d_path_of(name), {}};
    try {
      l.dialogue = dlg::load_dlg(name, res.bytes);
    } catch (...) {
      log_and_print("ERROR: problem loading [%s]: %s\n", n, current_text());
      throw;
    }
    // Worked out even without --trans, so an output name with no extension fails here, before
    // anything is opened for writing.
    l.tra_path = tra_path_of(l.d_path);
    return l;
  } catch (...) {
    log_and_print("ERROR: problem handling [%s]: %s\n", n, current_text());
    throw;
  }
}

std::string header_of(const game& g, const Loaded& l) {
  const std::string program = util_state.argv.empty() ? std::string() : util_state.argv[0];
  return sprintf("// creator  : %s (version %s)\n", program, version) +
         sprintf("// argument : %s.%s\n", l.n, l.e) + sprintf("// game\t\t : %s\n", g.game_path) +
         sprintf("// source\t : %s\n", l.source) + sprintf("// dialog\t : %s\n", g.dialog_path) +
         sprintf("// dialogF  : %s\n\n", g.dialogf_path);
}

// Under append the output channel belongs to outdest and is shared by all the dialogues, so this
// function writes to it but never closes it. Otherwise it opens and closes the D file itself.
void emit_one(game& g, const Loaded& l) {
  const bool shared = outdest::theout.append;
  // Null means not open, which is how the handler below knows what it still has to close.
  std::FILE* out = nullptr;
  std::FILE* tra = nullptr;
  try {
    out = shared ? outdest::channel() : open_for_writing(l.d_path, false);
    if (run.trans) {
      log_and_print("[%s] created as translation file\n", l.tra_path);
      tra = open_for_writing(l.tra_path, false);
    }
    std::string text;
    text.reserve(32768);
    if (run.header && dprint::state.emit_comments) text += header_of(g, l);
    std::string tra_text;
    // Both texts are built in memory first, so a dialogue that fails to print puts no partial text
    // into either file. A null TRA pointer stands for a run without --trans.
    dprint::emit_d(l.dialogue, l.d_path, g.dialog, g.female(), text, tra ? &tra_text : nullptr, std::nullopt,
                   load_files::reprint_d_action, run.transitive, run.toplevel);
    if (tra) {
      write_checked(tra, tra_text, l.tra_path);
      std::FILE* f = tra;
      // Cleared before the close, because close_checked may throw after fclose has released the
      // stream, and the handler would then close it a second time.
      tra = nullptr;
      close_checked(f, l.tra_path);
    }
    write_checked(out, text, shared ? outdest::theout.file : l.d_path);
    if (!shared) {
      std::FILE* f = out;
      out = nullptr;
      close_checked(f, l.d_path);
    }
  } catch (...) {
    // These closes go unchecked: the first failure is already on its way out and is the one to
    // report.
    if (tra) std::fclose(tra);
    if (out && !shared) std::fclose(out);
    log_and_print("ERROR: problem creating [%s] from [%s]: %s\n", l.d_path, l.n, current_text());
    throw;
  }
}

}  // namespace

// With the folder "out" and the name FOO, no output file gives "out/FOO.d", and the output file
// "all.d" gives "out/all.d" whatever the name.
std::string d_path_of(const std::string& name) {
  const auto& o = outdest::theout;
  if (o.file.empty()) return o.dir + "/" + name + ".d";
  // A name that starts at the top or at a drive cannot lie inside the
  // folder.
  if (is_absolute(o.file)) return o.file;
  // A name that begins with a dot also lands here: "./all.d" becomes "out/./all.d".
  return o.dir + "/" + o.file;
}

std::string tra_path_of(const std::string& d_path) {
  const size_t sep = d_path.find_last_of("/\\");
  const size_t dot = d_path.rfind('.');
  // A dot before the last separator belongs to a folder. In "out.v1/FOO" the dot is at 3 and the
  // separator at 6, so it fails, while "out/FOO.d" gives "out/FOO.tra".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
    throw Failure(sprintf("cannot name the TRA file of [%s]: it has no extension", d_path));
  return d_path.substr(0, dot) + ".tra";
}

void dlg_files_to_d(game& g) {
  if (run.dlg_files.empty()) return;
  std::vector<Loaded> loaded;
  // Reading everything first means that one unreadable dialogue ends the run before any output is
  // opened.
  for (const auto& [n, e] : run.dlg_files) loaded.push_back(load_one(g, n, e));
  // A second pass prints with the "// from:" links that the first one's
  // readings added.
  const int passes = run.transitive || run.full_from ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& l : loaded) emit_one(g, l);
}

void load_translations(game& g) {
  // Only the address is kept, so g must outlive the parsing, up to the point where d_files_to_dlg
  // clears it.
  dc::state.game_while_loading = &g;
  for (const auto& name : run.transin) load_files::handle_tra_filename(name);
}

void test_translations(game& g) {
  if (!run.testtrans) return;
  dc::test_trans([](const std::string& line) { outdest::output_theout(line); }, g);
}

void d_files_to_dlg(game& g) {
  for (const auto& name : run.d_files) load_files::handle_d_filename(name);
  dc::state.game_while_loading = nullptr;
  load_files::emit_dlg_files(g, outdest::theout.dir);
}

void baf_files_to_bcs(game& g) {
  for (const auto& name : run.baf_files) {
    try {
      const script s = load_files::handle_baf_filename(name);
      const std::string path = outdest::theout.dir + "/" + split(basename(name)).first + ".bcs";
      // Compiled whole first, so that a failure leaves no half-written
      // script behind.
      std::string bytes;
      // Fills bytes through the reference given to to_buffer; the path is touched only by the
      // write that follows.
      bcs::save_bcs(g, script_output::to_buffer(bytes), s, path);
      load_files::write_file_internal(false, path, bytes, true);
    } catch (...) {
      log_and_print("ERROR: problem loading [%s]: %s\n", name, current_text());
      throw;
    }
  }
}

void bcs_files_to_baf(game& g) {
  for (const auto& name : run.bcs_files) {
    const auto [n, e] = split(name);
    try {
      // The name is tried on disk as given, then in the game with its extension upper-cased, so
      // "foo.bs" is looked up as type BS.
      const std::string bytes = file_exists(name)
                                    ? load_file(name)
                                    : load::load_resource("decompile BCS command", g, true, n, uppercase(e)).bytes;
      const script s = load_files::handle_script_buffer(name, bytes);
      const std::string path = outdest::theout.dir + "/" + basename(n) + ".baf";
      // Opened only once the script has been parsed, so an unreadable one leaves no BAF file
      // behind.
      std::FILE* out = open_for_writing_internal(false, path, false);
      try {
        baf_print::print_script_text(g, script_output::to_channel(out), printable_script::of_script(s),
                                     dprint::state.emit_comments);
      } catch (...) {
        log_and_print("ERROR: problem printing script [%s]: %s\n", name, current_text());
        std::fclose(out);
        continue;
      }
      // Outside the inner try, so a failed close is logged by the outer handler and the stream is
      // not closed twice.
      close_checked(out, path);
    } catch (...) {
      log_and_print("ERROR: problem handling [%s]: %s\n", n, current_text());
    }
  }
}

}  // namespace kemlu::convert
