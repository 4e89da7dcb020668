// The TP2 reports (see mod_reports.h).
#include "driver/mod_reports.h"

#include <algorithm>
#include <vector>

#include "driver/outdest.h"
#include "install/log_comments.h"
#include "tp/settings.h"
#include "tp/tp_entry.h"
#include "install/tpstate.h"
#include "base/util.h"

namespace kemlu::mod_reports {

void list_languages(const std::string& tp2) {
  Ref<Tp_File> tp = tp_entry::handle_tp2_filename(tp2);
  for (size_t i = 0; i < tp->tp_languages.size(); ++i)
    outdest::output_theout(sprintf("%d:%s\n", static_cast<int>(i), tp->tp_languages[i].lang_name));
}

void list_components(const std::string& tp2, int language) {
  Ref<Tp_File> tp = tp_entry::handle_tp2_filename(tp2);
  // Every number from 0 to the last that some component has, in order:
  // the numbers themselves, so a far DESIGNATED jump costs nothing.
  std::vector<int> numbers = tpstate::component_numbers(*tp);
  numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [](int n) { return n < 0; }), numbers.end());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<log_entry> entries;
  for (int n : numbers) entries.push_back(log_entry{tp2, language, n, std::nullopt, log_status::Installed});
  outdest::output_theout(tpstate::sprintf_log(entries, log_comments::log_comment_renderer(), false, false));
}

}  // namespace kemlu::mod_reports
