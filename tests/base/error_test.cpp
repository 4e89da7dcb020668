// The textual form of failures.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "base/error.h"

namespace kemlu {
namespace {

TEST(ExceptionText, PinnedForms) {
  // Exception pointers let unrelated types share one table. Text arguments are quoted and escaped:
  // a byte outside the printable range is written as three decimal digits, so 0xe9 becomes \233,
  // while a raw argument such as "_" is left bare. Standard exceptions are mapped as well, a
  // runtime_error to the Failure form and bad_alloc to its own words.
  struct Case {
    std::exception_ptr e;
    const char* text;
  } cases[] = {
      {std::make_exception_ptr(Not_found()), "Not_found"},
      {std::make_exception_ptr(End_of_file()), "End_of_file"},
      {std::make_exception_ptr(Failure("not a vaild CRE file")), "Failure(\"not a vaild CRE file\")"},
      {std::make_exception_ptr(Failure("a \"q\" \\ b\n\t\r")), "Failure(\"a \\\"q\\\" \\\\ b\\n\\t\\r\")"},
      {std::make_exception_ptr(Failure(std::string("\x01\xe9", 2))), "Failure(\"\\001\\233\")"},
      {std::make_exception_ptr(Invalid_argument("index out of bounds")), "Invalid_argument(\"index out of bounds\")"},
      {std::make_exception_ptr(Sys_error("x: No such file or directory")), "Sys_error(\"x: No such file or directory\")"},
      {std::make_exception_ptr(Parse_error()), "Parsing.Parse_error"},
      {std::make_exception_ptr(Modder_error("m")), "Modder.Modder_error(\"m\")"},
      {std::make_exception_ptr(Error("Cre.Cre22")), "Cre.Cre22"},
      {std::make_exception_ptr(Error("Foo", {Error::Arg(3), Error::Arg("x"), Error::Arg::raw("_")})), "Foo(3, \"x\", _)"},
      {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
      {std::make_exception_ptr(std::runtime_error("boom")), "Failure(\"boom\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(exn_text(c.e), c.text);
}

TEST(ExceptionText, FailureKeepsItsRawMessage) {
  // message() gives the text as it was passed in, whereas what() gives the quoted and escaped form
  // used in reports.
  Failure f("a \"b\"");
  EXPECT_EQ(f.message(), "a \"b\"");
  EXPECT_STREQ(f.what(), "Failure(\"a \\\"b\\\"\")");
}

}  // namespace
}  // namespace kemlu
