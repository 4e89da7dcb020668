// Reports on what a mod offers: the languages of a TP2 file and the
// log lines of its components in one language, written to the output
// destination. Neither installs nor changes anything.
//
// Owns: --list-languages and --list-components. Does not: parse (the
// entry points do) or format log lines (the log writer does).
#pragma once

#include <string>

namespace kemlu::mod_reports {

/// "%d:%s\n" (number from 0, name) for each language of the TP2 file, in
/// file order.
void list_languages(const std::string& tp2);

/// One Kemlu.log line for each component of the TP2 file, in ascending
/// number (numbers a DESIGNATED jump skips are left out, without a
/// message), as the log writer writes it for language: with the
/// component's name in that language, or the short form under
/// --quick-log; no header.
void list_components(const std::string& tp2, int language);

}  // namespace kemlu::mod_reports
