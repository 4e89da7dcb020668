// The comments of Kemlu.log entries: the group, name and version of each
// logged component, read from the entry's own TP2 file in the entry's
// language. The log writer (tpstate.h) takes them through its comment
// renderer; this unit is the renderer the program uses.
#pragma once

#include <functional>
#include <string>

#include "install/tpstate.h"

namespace kemlu::log_comments {

/// How a renderer gets a TP2 file by the name a log entry gives.
using Tp2_reader = std::function<Ref<Tp_File>(const std::string&)>;

/// The comments of log entries (group, name and version of the logged
/// component) as the entry's TP2 file gives them in the entry's language:
/// the TP2 is read by name, its language's TRA files are loaded into a
/// translation scope of their own (a language the TP2 does not have, or a
/// TRA file that cannot be read, leaves texts untranslated), and the texts
/// are shown for the current game. A TP2 that cannot be read or lacks the
/// component fails (the log writer then writes "??? -> ???: ???"). Each
/// TP2 and each TRA file is read at most once by one renderer. The TP2
/// files are parsed by name, or taken from read_tp2 when the caller has
/// them already.
tpstate::Comment_renderer log_comment_renderer(Tp2_reader read_tp2 = {});

}  // namespace kemlu::log_comments
