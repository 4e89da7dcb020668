// Compiled game scripts. A script is a list of condition-response blocks:
// when every trigger of a block holds, the engine runs one of its
// responses, each a list of actions. This unit owns the in-memory script
// that the BAF compiler builds, the script printer prints and the
// installation engine loads and writes; the BCS text format in the four
// dialects chosen by the game's script style, with its writer save_bcs
// (and its check of resource arguments for mod authors) and its reader
// (src/bcs_grammar.y); and two tables of the compiled form that the
// compiler and the printer share: the IDS files of the object-specifier
// positions and the triggers and actions that store two source strings
// joined.
//
// Owns: the script model, script_output, the BCS format.
// Does not: look symbols up (the IDS unit does) or know BAF source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/load.h"

namespace kemlu {

/// A point of a trigger or action argument.
struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const point&) const = default;
};

/// The rectangle of an object (four values, in the order they are
/// written); the default is the empty rectangle (-1, -1, -1, -1).
struct rect {
  std::int32_t x1 = -1;
  std::int32_t y1 = -1;
  std::int32_t x2 = -1;
  std::int32_t y2 = -1;
  bool operator==(const rect&) const = default;
};

/// Which object a trigger or action is about: the specifiers (EA, race,
/// class ...), up to five identifiers applied to each other (id1 the
/// innermost: LastAttackerOf(Player1) has id1 Player1 and id2
/// LastAttackerOf), a script name, a rectangle and two IWD2 fields. The
/// default is the empty object: every number 0, no name, the empty rect.
struct object_param {
  std::int32_t ea = 0;
  std::int32_t faction = 0;
  std::int32_t team = 0;
  std::int32_t general = 0;
  std::int32_t race = 0;
  std::int32_t subrace = 0;
  std::int32_t character_class = 0;
  std::int32_t specific = 0;
  std::int32_t gender = 0;
  std::int32_t alignment = 0;
  std::int32_t id1 = 0;
  std::int32_t id2 = 0;
  std::int32_t id3 = 0;
  std::int32_t id4 = 0;
  std::int32_t id5 = 0;
  std::string name;
  kemlu::rect rect;
  std::int32_t avclass = 0;
  std::int32_t classmask = 0;
  bool operator==(const object_param&) const = default;
};

/// One condition of a block: the trigger's number (TRIGGER.IDS) and its
/// stored arguments.
struct trigger {
  std::int32_t id = 0;
  bool negated = false;
  std::int32_t int1 = 0;
  std::int32_t int2 = 0;
  std::string str1;
  std::string str2;
  object_param object;
  kemlu::point point;
  std::int32_t int3 = 0;
  bool operator==(const trigger&) const = default;
};

/// One action of a response: its number (ACTION.IDS), the object that
/// performs it (empty when the script's owner does) and its stored
/// arguments.
struct action {
  std::int32_t id = 0;
  object_param actor;
  object_param object2;
  object_param object3;
  std::int32_t int1 = 0;
  kemlu::point point;
  std::int32_t int2 = 0;
  std::int32_t int3 = 0;
  std::string str1;
  std::string str2;
  bool operator==(const action&) const = default;
};

/// A weighted list of actions; the engine picks one response of a block.
struct response {
  int weight = 0;
  std::vector<action> actions;
  bool operator==(const response&) const = default;
};

/// A condition-response block.
struct cr {
  std::vector<trigger> triggers;
  std::vector<response> responses;
  bool operator==(const cr&) const = default;
};

/// A compiled script: its blocks in file order.
using script = std::vector<cr>;

/// Where generated script text goes: an open channel, or a text buffer
/// that grows. Writing appends; nothing is flushed here. The caller owns
/// the channel or the buffer, which must outlive this value.
class script_output {
 public:
  enum Kind { To_channel = 0, To_buffer = 1 };

  static script_output to_channel(std::FILE* channel) { return script_output(channel); }
  static script_output to_buffer(std::string& buffer) { return script_output(&buffer); }

  Kind kind() const { return kind_; }
  std::FILE* channel() const { return channel_; }
  std::string* buffer() const { return buffer_; }

  /// Appends the text; a channel that refuses it fails with Sys_error.
  void append(std::string_view text) const;

 private:
  explicit script_output(std::FILE* c) : kind_(To_channel), channel_(c) {}
  explicit script_output(std::string* b) : kind_(To_buffer), buffer_(b) {}
  Kind kind_;
  std::FILE* channel_ = nullptr;
  std::string* buffer_ = nullptr;
};

namespace bcs {

/// Fresh default values (each call a new record).
rect empty_rect();
object_param empty_object_param();
trigger empty_trigger();
action empty_action();

/// One position of the bracket form of an object ([EA.GENERAL.RACE ...]):
/// the IDS file of its symbols and the field it fills.
struct object_position {
  const char* ids_file;
  std::int32_t object_param::*field;
};
/// The style's positions in bracket order: 7 for BG1, BG2 and IWD1, 10
/// for IWD2, 9 for PST; none for NO_STYLE.
std::span<const object_position> object_positions(script_style style);
/// The IDS file of position n; any other position (and NO_STYLE) fails
/// with "Don't know what to do with the %dth specifier".
std::string ids_file_of_object_position(script_style style, int n);

/// How a trigger or action (by number) stores its string arguments:
/// 0 as given; 1 the first is area + name (the second separate); 2 both
/// are area + name; 3 the second holds two parts separated by a colon.
/// Under NO_STYLE a number outside the every-style list fails with "No
/// scripting style specified.".
int is_concat_string(script_style style, std::int32_t number);

/// Writes the script as BCS text in the dialect of the game's style,
/// timed as "marshal BCS". name names the script in failures (for
/// example "override/X.BCS").
/// - A text holding a double quote cannot be stored (the format has no
///   escape): the write fails before anything is appended, with
///   "cannot write [%s]: the text [%s] holds a double quote, which a
///   compiled script cannot store".
/// - NO_STYLE fails with "No scripting style specified." at the first
///   trigger or object; what was written before stays in the output.
/// - While MISSING_RESREF is on, a resource argument naming a file the
///   game lacks is reported ("POSSIBLE ERROR: file %s.%s is not found in
///   trigger %d.\n" / "... in action %d.\n"); in FAIL mode the write
///   stops there with Modder_error.
void save_bcs(game& g, const script_output& out, const script& s, std::string_view name = "compiled script");

}  // namespace bcs
}  // namespace kemlu
