// Text diff and patch over the memory-file library.
#include "base/diff.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/util.h"
#include "base/xdiff.h"

namespace kemlu::diff {

std::string fixdouble(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string fixnl(std::string_view text) {
  std::string out = fixdouble(text);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

namespace {

bool skip_digits(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

bool skip_literal(std::string_view s, size_t& i, std::string_view lit) {
  if (s.substr(i, lit.size()) != lit) return false;
  i += lit.size();
  return true;
}

// Length of a hunk header "@@ -N,N +N,N @@" at the start of s, or 0.
size_t header_length(std::string_view s) {
  size_t i = 0;
  if (skip_literal(s, i, "@@ -") && skip_digits(s, i) && skip_literal(s, i, ",") &&
      skip_digits(s, i) && skip_literal(s, i, " +") && skip_digits(s, i) &&
      skip_literal(s, i, ",") && skip_digits(s, i) && skip_literal(s, i, " @@"))
    return i;
  return 0;
}

// Cuts the rejected hunks at their header lines, each hunk from its
// header to the next one; nothing when the text is not such hunks from its
// start (text before the first header, or a header with nothing after it).
std::optional<std::vector<std::string_view>> split_hunks(std::string_view rejects) {
  std::vector<std::pair<size_t, size_t>> headers;  // offset, header length
  for (size_t pos = 0; pos < rejects.size();) {
    if (size_t len = header_length(rejects.substr(pos))) headers.emplace_back(pos, len);
    size_t nl = rejects.find('\n', pos);
    pos = nl == std::string_view::npos ? rejects.size() : nl + 1;
  }
  std::vector<std::string_view> pieces;
  if (rejects.empty()) return pieces;
  if (headers.empty() || headers[0].first != 0) return std::nullopt;
  for (size_t k = 0; k < headers.size(); ++k) {
    size_t start = headers[k].first;
    size_t end = k + 1 < headers.size() ? headers[k + 1].first : rejects.size();
    if (start + headers[k].second == end) return std::nullopt;
    pieces.push_back(rejects.substr(start, end - start));
  }
  return pieces;
}

// Four blanks before every line, carriage returns dropped.
std::string indented(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (c == '\r') continue;
    if (line_start) out += "    ";
    out += c;
    line_start = c == '\n';
  }
  return out;
}

}  // namespace

patch_outcome do_patch(std::string_view base, std::string_view patch, bool verbose) {
  const std::string o = fixnl(base);
  const std::string p = fixnl(patch);
  xdiff::patch_result r = xdiff::xdiff_patch(o, p);

  auto hunks = split_hunks(r.rejects);
  if (!hunks) {
    log_and_print("do_patch: chunk from Xdiff.diff has wrong format.");
    throw Not_found();
  }
  patch_outcome result{std::move(r.text), 0, 0};
  for (std::string_view h : *hunks) {
    if (xdiff::xdiff_revpatch(o, h).rejects.empty()) {
      ++result.applied;
      log_or_print("*** CHUNK ALREADY APPLIED:\n");
    } else {
      ++result.failed;
      log_or_print("!!! FAILED PATCH CHUNK:\n");
    }
    if (verbose) log_or_print("%s\n", indented(h));
  }
  if (result.failed > 0)
    log_and_print("The following patch:\n\n%s\n\nfailed on the following text:\n\n%s\n\n", p, o);
  return result;
}

std::string get_patch(std::string_view a, std::string_view b, int context) {
  try {
    return fixdouble(xdiff::xdiff_diff(fixnl(a), fixnl(b), context));
  } catch (const std::exception& e) {
    log_and_print("create_patch: couldn't create patch: %s\n", exn_text(e));
    throw Not_found();
  }
}

}  // namespace kemlu::diff
