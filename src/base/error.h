// Failures of the program. Every failure is a C++ exception derived from
// Error; it carries the constructor name under which users see it
// ("Failure", "Not_found", "Parsing.Parse_error" ...) and its printed
// arguments. exn_text() gives the one textual form used in every message
// that reports a caught failure.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace kemlu {

/// Base of every failure the program raises: a name and the already
/// printed arguments (integers in decimal, texts quoted and escaped).
class Error : public std::exception {
 public:
  struct Arg {
    Arg(std::string_view text);  // NOLINT: printed quoted
    Arg(const char* text) : Arg(std::string_view(text)) {}  // NOLINT
    Arg(const std::string& text) : Arg(std::string_view(text)) {}  // NOLINT
    Arg(long long n);  // NOLINT: printed in decimal
    Arg(int n) : Arg(static_cast<long long>(n)) {}  // NOLINT
    static Arg raw(std::string printed);  // printed as given ("_" etc.)
    std::string printed;
   private:
    Arg() = default;
  };

  Error(std::string name, std::vector<Arg> args = {});
  const std::string& name() const { return name_; }
  /// The textual form: Name, or Name(arg1, arg2).
  const std::string& text() const { return text_; }
  /// The first text argument as given (the message of a Failure); empty
  /// when there is none.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  void set_message(std::string m) { message_ = std::move(m); }

 private:
  std::string name_;
  std::string text_;
  std::string message_;
};

/// A failure with a message: the general error of the program.
struct Failure : Error {
  explicit Failure(std::string msg);
};
/// A lookup found nothing.
struct Not_found : Error {
  Not_found() : Error("Not_found") {}
};
struct End_of_file : Error {
  End_of_file() : Error("End_of_file") {}
};
/// A bad argument, including an index outside a text or an array
/// ("index out of bounds").
struct Invalid_argument : Error {
  explicit Invalid_argument(std::string msg);
};
/// An operating-system call failed; carries the system's text.
struct Sys_error : Error {
  explicit Sys_error(std::string msg);
};
/// The single error of every lexer and parser, raised after the
/// positioned report has been printed.
struct Parse_error : Error {
  Parse_error() : Error("Parsing.Parse_error") {}
};
/// Raised by a diagnostic for mod authors that is set to FAIL.
struct Modder_error : Error {
  explicit Modder_error(std::string msg);
};

/// The out-of-bounds error of byte and array accesses.
[[noreturn]] void out_of_bounds();
/// A Sys_error for the current errno: "path: strerror".
[[noreturn]] void sys_error(const std::string& path);

/// Quotes a text as failures print it: double quotes, with \" \\ \n \t
/// \r \b escapes and \ddd for other bytes outside ' '..'~'.
std::string escaped_quoted(std::string_view s);

/// The textual form of any caught exception: Error::text() for our
/// failures, "Out of memory" for std::bad_alloc, and Failure("what") for
/// anything else.
std::string exn_text(const std::exception& e);
std::string exn_text(std::exception_ptr e);

}  // namespace kemlu
