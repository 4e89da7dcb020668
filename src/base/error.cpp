// Failures and their textual form.
#include "base/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace kemlu {

// Renders each failure to text once, when it is built, so that handlers can print it as it stands.
// The Arg constructors turn a value into its printed form, Error joins name and arguments, and the
// message-carrying types also keep the raw message beside the quoted one. exn_text takes a caught
// exception back to that stored text, or makes a text in the same style for exceptions of other
// types.
Error::Arg::Arg(std::string_view text) : printed(escaped_quoted(text)) {}
Error::Arg::Arg(long long n) : printed(std::to_string(n)) {}
Error::Arg Error::Arg::raw(std::string printed) {
  Arg a;
  a.printed = std::move(printed);
  return a;
}

// Without arguments the text is the bare name with no parentheses; two arguments 1 and "a" give
// Name(1, "a").
Error::Error(std::string name, std::vector<Arg> args) : name_(std::move(name)) {
  text_ = name_;
  if (!args.empty()) {
    text_ += '(';
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) text_ += ", ";
      text_ += args[i].printed;
    }
    text_ += ')';
  }
}

Failure::Failure(std::string msg) : Error("Failure", {Arg(msg)}) { set_message(std::move(msg)); }
Invalid_argument::Invalid_argument(std::string msg) : Error("Invalid_argument", {Arg(msg)}) {
  set_message(std::move(msg));
}
Sys_error::Sys_error(std::string msg) : Error("Sys_error", {Arg(msg)}) { set_message(std::move(msg)); }
Modder_error::Modder_error(std::string msg) : Error("Modder.Modder_error", {Arg(msg)}) {
  set_message(std::move(msg));
}

void out_of_bounds() { throw Invalid_argument("index out of bounds"); }

// errno is copied first because building the strings below may change it.
void sys_error(const std::string& path) {
  int e = errno;
  throw Sys_error(path.empty() ? std::string(std::strerror(e)) : path + ": " + std::strerror(e));
}

std::string escaped_quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  // Going through unsigned char keeps bytes from 0x80 up positive, as the range test and the
  // numeric escape need.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      default:
        if (c >= ' ' && c <= '~') {
          out += static_cast<char>(c);
        } else {
          // Room for a backslash, three decimal digits and the NUL: byte 233 becomes \233 and byte
          // 7 becomes \007.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          out += buf;
        }
    }
  }
  out += '"';
  return out;
}

std::string exn_text(const std::exception& e) {
  if (auto* k = dynamic_cast<const Error*>(&e)) return k->text();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  return Failure(e.what()).text();
}

// p must hold an exception, since rethrowing a null pointer is undefined. Rethrowing recovers the
// type, which then selects the handler.
std::string exn_text(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return exn_text(e);
  } catch (...) {
    return "Failure(\"unknown exception\")";
  }
}

}  // namespace kemlu
