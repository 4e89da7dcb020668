// Memory files, the line diff, the patcher and the bindings over them.
//
// The diff compares lines by number: every distinct line gets an id from a
// hash table. The common head and tail are cut off, and lines that occur
// nowhere in the other text are marked changed at once (they cannot be
// part of any common subsequence). What remains goes through a Myers
// O(ND) diff in linear space: the middle snake splits each piece in two,
// pieces are worked off a stack. A piece whose search runs past a cost
// limit is split at the furthest point either direction reached instead,
// so that texts with almost nothing in common stay fast; the diff is then
// valid but may be a little longer than the shortest one.
#include "base/xdiff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/error.h"
#include "base/format.h"

namespace kemlu::xdiff {

// ---------------------------------------------------------------------------
// Memory files

int xdl_init_mmfile(mmfile& f, long bsize, unsigned flags) {
  if (bsize <= 0) return -1;
  f.bsize = bsize;
  f.flags = flags;
  f.blocks.clear();
  f.cursor = 0;
  return 0;
}

void xdl_free_mmfile(mmfile& f) {
  f.blocks.clear();
  f.blocks.shrink_to_fit();
  f.cursor = 0;
}

long xdl_write_mmfile(mmfile& f, const void* data, long size) {
  if (f.bsize <= 0 || size < 0) return -1;
  const char* p = static_cast<const char*>(data);
  const bool atomic = (f.flags & XDL_MMF_ATOMIC) != 0;
  long done = 0;
  try {
    while (done < size) {
      long left = size - done;
      mmfile::block* tail = f.blocks.empty() ? nullptr : &f.blocks.back();
      long room = tail ? tail->capacity - static_cast<long>(tail->data.size()) : 0;
      if (atomic ? room < left : room == 0) {
        long cap = atomic ? std::max(f.bsize, left) : f.bsize;
        mmfile::block b;
        b.data.reserve(static_cast<size_t>(cap));
        b.capacity = cap;
        f.blocks.push_back(std::move(b));
        tail = &f.blocks.back();
        room = cap;
      }
      long n = std::min(room, left);
      tail->data.append(p + done, static_cast<size_t>(n));
      done += n;
    }
  } catch (const std::bad_alloc&) {
    // report the short write; the caller decides
  }
  return done;
}

const char* xdl_mmfile_first(mmfile& f, long* size) {
  f.cursor = 0;
  return xdl_mmfile_next(f, size);
}

const char* xdl_mmfile_next(mmfile& f, long* size) {
  if (f.cursor >= f.blocks.size()) {
    *size = 0;
    return nullptr;
  }
  const mmfile::block& b = f.blocks[f.cursor++];
  *size = static_cast<long>(b.data.size());
  return b.data.data();
}

namespace {

// The whole text of a memory file as one view; scratch holds it when the
// file has more than one block.
std::string_view contents(const mmfile& f, std::string& scratch) {
  if (f.blocks.empty()) return {};
  if (f.blocks.size() == 1) return f.blocks[0].data;
  size_t total = 0;
  for (const auto& b : f.blocks) total += b.data.size();
  scratch.clear();
  scratch.reserve(total);
  for (const auto& b : f.blocks) scratch += b.data;
  return scratch;
}

// Lines with their "\n"; the last one lacks it when the text does.
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t i = 0;
  while (i < s.size()) {
    const void* nl = std::memchr(s.data() + i, '\n', s.size() - i);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - s.data()) + 1 : s.size();
    lines.push_back(s.substr(i, end - i));
    i = end;
  }
  return lines;
}

bool has_newline(std::string_view line) { return !line.empty() && line.back() == '\n'; }

constexpr std::string_view no_newline_marker = "\\ No newline at end of file\n";

// ---------------------------------------------------------------------------
// Myers diff over line ids

class Myers {
 public:
  Myers(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& ca,
        std::vector<char>& cb)
      : a_(a), b_(b), ca_(ca), cb_(cb) {
    double total = static_cast<double>(a.size() + b.size());
    max_cost_ = std::max<long>(1024, static_cast<long>(2 * std::sqrt(total)));
  }

  void run() {
    std::vector<std::array<long, 4>> work;
    work.push_back({0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size())});
    while (!work.empty()) {
      auto [a0, a1, b0, b1] = work.back();
      work.pop_back();
      while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
      while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
      if (a0 == a1 || b0 == b1) {
        mark(a0, a1, b0, b1);
        continue;
      }
      long x = 0, y = 0;
      if (!split(a0, a1 - a0, b0, b1 - b0, x, y)) {
        mark(a0, a1, b0, b1);
        continue;
      }
      work.push_back({a0 + x, a1, b0 + y, b1});
      work.push_back({a0, a0 + x, b0, b0 + y});
    }
  }

 private:
  void mark(long a0, long a1, long b0, long b1) {
    std::fill(ca_.begin() + a0, ca_.begin() + a1, 1);
    std::fill(cb_.begin() + b0, cb_.begin() + b1, 1);
  }

  // Finds where to cut a[a0, a0+n) against b[b0, b0+m) (both non-empty,
  // first and last elements differing): the middle of a shortest edit
  // path, or past the cost limit the furthest point reached. The cut
  // (x, y) is never (0, 0) nor (n, m). Returns false when there is none.
  bool split(long a0, long n, long b0, long m, long& sx, long& sy) {
    const int* A = a_.data() + a0;
    const int* B = b_.data() + b0;
    const long max_d = (n + m + 1) / 2;
    const long dlim = std::min(max_d, max_cost_);
    const long off = dlim + 1;
    const long vlen = 2 * dlim + 3;
    v1_.assign(static_cast<size_t>(vlen), -1);
    v2_.assign(static_cast<size_t>(vlen), -1);
    v1_[off + 1] = 0;
    v2_[off + 1] = 0;
    const long delta = n - m;
    const bool front = (delta & 1) != 0;  // forward paths meet backward ones
    long k1start = 0, k1end = 0, k2start = 0, k2end = 0;

    auto accept = [&](long x, long y) {
      if ((x == 0 && y == 0) || (x == n && y == m) || x < 0 || y < 0 || x > n || y > m)
        return false;
      sx = x;
      sy = y;
      return true;
    };

    for (long d = 0; d < dlim; ++d) {
      for (long k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        long i1 = off + k1;
        long x1 = (k1 == -d || (k1 != d && v1_[i1 - 1] < v1_[i1 + 1])) ? v1_[i1 + 1] : v1_[i1 - 1] + 1;
        long y1 = x1 - k1;
        while (x1 < n && y1 < m && A[x1] == B[y1]) ++x1, ++y1;
        v1_[i1] = x1;
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          long i2 = off + delta - k1;
          if (i2 >= 0 && i2 < vlen && v2_[i2] != -1 && x1 >= n - v2_[i2]) return accept(x1, y1);
        }
      }
      for (long k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        long i2 = off + k2;
        long x2 = (k2 == -d || (k2 != d && v2_[i2 - 1] < v2_[i2 + 1])) ? v2_[i2 + 1] : v2_[i2 - 1] + 1;
        long y2 = x2 - k2;
        while (x2 < n && y2 < m && A[n - x2 - 1] == B[m - y2 - 1]) ++x2, ++y2;
        v2_[i2] = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          long i1 = off + delta - k2;
          if (i1 >= 0 && i1 < vlen && v1_[i1] != -1) {
            long x1 = v1_[i1];
            long y1 = x1 - (i1 - off);
            if (x1 >= n - x2) return accept(x1, y1);
          }
        }
      }
    }

    // Every path was followed to its end: nothing in common.
    if (dlim == max_d) return false;
    // Past the cost limit: cut at the point furthest from its own corner.
    long best = -1, bx = 0, by = 0;
    for (long i = 0; i < vlen; ++i) {
      long k = i - off;
      if (long x = v1_[i]; x >= 0) {
        long y = x - k;
        if (y >= 0 && x <= n && y <= m && !(x == n && y == m) && x + y > best)
          best = x + y, bx = x, by = y;
      }
      if (long x = v2_[i]; x >= 0) {
        long y = x - k;
        if (y >= 0 && x <= n && y <= m && !(x == 0 && y == 0) && x + y > best)
          best = x + y, bx = n - x, by = m - y;
      }
    }
    return best > 0 && accept(bx, by);
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<char>& ca_;
  std::vector<char>& cb_;
  long max_cost_;
  std::vector<long> v1_, v2_;
};

// Marks the lines of a and b that are not part of the common subsequence.
void find_changes(const std::vector<std::string_view>& la, const std::vector<std::string_view>& lb,
                  std::vector<char>& ca, std::vector<char>& cb) {
  const size_t n = la.size(), m = lb.size();
  ca.assign(n, 0);
  cb.assign(m, 0);

  std::unordered_map<std::string_view, int> ids;
  ids.reserve(n + m);
  std::vector<int> ia(n), ib(m);
  for (size_t i = 0; i < n; ++i) ia[i] = ids.emplace(la[i], static_cast<int>(ids.size())).first->second;
  for (size_t j = 0; j < m; ++j) ib[j] = ids.emplace(lb[j], static_cast<int>(ids.size())).first->second;

  size_t head = 0;
  while (head < n && head < m && ia[head] == ib[head]) ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && ia[n - 1 - tail] == ib[m - 1 - tail]) ++tail;

  std::vector<int> in_a(ids.size(), 0), in_b(ids.size(), 0);
  for (size_t i = head; i < n - tail; ++i) ++in_a[ia[i]];
  for (size_t j = head; j < m - tail; ++j) ++in_b[ib[j]];

  std::vector<int> ra, rb;
  std::vector<size_t> ma, mb;
  for (size_t i = head; i < n - tail; ++i) {
    if (in_b[ia[i]] == 0) {
      ca[i] = 1;
    } else {
      ra.push_back(ia[i]);
      ma.push_back(i);
    }
  }
  for (size_t j = head; j < m - tail; ++j) {
    if (in_a[ib[j]] == 0) {
      cb[j] = 1;
    } else {
      rb.push_back(ib[j]);
      mb.push_back(j);
    }
  }

  std::vector<char> rca(ra.size(), 0), rcb(rb.size(), 0);
  Myers(ra, rb, rca, rcb).run();
  for (size_t i = 0; i < ra.size(); ++i)
    if (rca[i]) ca[ma[i]] = 1;
  for (size_t j = 0; j < rb.size(); ++j)
    if (rcb[j]) cb[mb[j]] = 1;
}

void append_line(std::string& out, char op, std::string_view line) {
  out += op;
  out += line;
  if (!has_newline(line)) {
    out += '\n';
    out += no_newline_marker;
  }
}

struct change {
  long a0, a1, b0, b1;
};

// ---------------------------------------------------------------------------
// Reading patches

struct hunk_line {
  char op;  // ' ', '-' or '+'
  std::string_view text;
};

struct hunk {
  long s1 = 0, c1 = 1, s2 = 0, c2 = 1;
  std::string_view raw;  // the hunk as written, header to last line
  std::vector<hunk_line> lines;
};

bool read_number(std::string_view& s, long& v) {
  size_t i = 0;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (i >= 15) return false;  // no text has that many lines
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i == 0) return false;
  s.remove_prefix(i);
  return true;
}

bool read_literal(std::string_view& s, std::string_view lit) {
  if (!s.starts_with(lit)) return false;
  s.remove_prefix(lit.size());
  return true;
}

// "@@ -S[,C] +S[,C] @@" and anything after it.
bool read_header(std::string_view s, hunk& h) {
  if (!read_literal(s, "@@ -") || !read_number(s, h.s1)) return false;
  h.c1 = 1;
  if (read_literal(s, ",") && !read_number(s, h.c1)) return false;
  if (!read_literal(s, " +") || !read_number(s, h.s2)) return false;
  h.c2 = 1;
  if (read_literal(s, ",") && !read_number(s, h.c2)) return false;
  return read_literal(s, " @@");
}

// Splits a patch into its hunks; false for a malformed one.
bool read_patch(std::string_view text, std::vector<hunk>& hunks) {
  const std::vector<std::string_view> lines = split_lines(text);
  size_t i = 0;
  while (i < lines.size()) {
    std::string_view line = lines[i];
    if (!line.starts_with("@@")) {
      ++i;  // not part of any hunk
      continue;
    }
    hunk h;
    if (!read_header(line, h)) return false;
    const char* begin = line.data();
    ++i;
    long old_seen = 0, new_seen = 0;
    auto marker = [&] {
      // the line before has no final newline
      if (!h.lines.empty() && has_newline(h.lines.back().text)) h.lines.back().text.remove_suffix(1);
      ++i;
    };
    while (old_seen < h.c1 || new_seen < h.c2) {
      if (i >= lines.size()) return false;  // cut short
      std::string_view l = lines[i];
      char op = l.empty() ? '\0' : l[0];
      if (op == '\\') {
        marker();
        continue;
      }
      std::string_view body;
      if (op == '\n') {
        op = ' ';
        body = l;
      } else if (op == ' ' || op == '-' || op == '+') {
        body = l.substr(1);
      } else {
        return false;
      }
      if (op != '+') ++old_seen;
      if (op != '-') ++new_seen;
      if (old_seen > h.c1 || new_seen > h.c2) return false;
      h.lines.push_back({op, body});
      ++i;
    }
    if (i < lines.size() && lines[i].starts_with("\\")) marker();
    const char* end = i < lines.size() ? lines[i].data() : text.data() + text.size();
    h.raw = std::string_view(begin, static_cast<size_t>(end - begin));
    hunks.push_back(std::move(h));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Diff

int xdl_diff(mmfile& a, mmfile& b, long context, const emit_callback& out) {
  if (context < 0) context = 0;
  std::string sa, sb;
  const std::vector<std::string_view> la = split_lines(contents(a, sa));
  const std::vector<std::string_view> lb = split_lines(contents(b, sb));
  std::vector<char> ca, cb;
  find_changes(la, lb, ca, cb);

  const long n = static_cast<long>(la.size()), m = static_cast<long>(lb.size());
  std::vector<change> changes;
  long i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !ca[i] && !cb[j]) {
      ++i, ++j;
      continue;
    }
    change c{i, i, j, j};
    while (i < n && ca[i]) ++i;
    while (j < m && cb[j]) ++j;
    if (i == c.a0 && j == c.b0) i = n, j = m;  // unpaired tail: cannot happen, end safely
    c.a1 = i;
    c.b1 = j;
    changes.push_back(c);
  }

  std::string text;
  for (size_t g = 0; g < changes.size();) {
    size_t h = g;
    while (h + 1 < changes.size() && changes[h + 1].a0 - changes[h].a1 <= 2 * context) ++h;
    const long ha0 = std::max(0L, changes[g].a0 - context);
    const long hb0 = changes[g].b0 - (changes[g].a0 - ha0);
    const long ha1 = std::min(n, changes[h].a1 + context);
    const long hb1 = changes[h].b1 + (ha1 - changes[h].a1);
    const long c1 = ha1 - ha0, c2 = hb1 - hb0;
    text = sprintf("@@ -%ld,%ld +%ld,%ld @@\n", c1 ? ha0 + 1 : ha0, c1, c2 ? hb0 + 1 : hb0, c2);
    long pos = ha0;
    for (size_t k = g; k <= h; ++k) {
      const change& c = changes[k];
      for (; pos < c.a0; ++pos) append_line(text, ' ', la[pos]);
      for (long x = c.a0; x < c.a1; ++x) append_line(text, '-', la[x]);
      for (long y = c.b0; y < c.b1; ++y) append_line(text, '+', lb[y]);
      pos = c.a1;
    }
    for (; pos < ha1; ++pos) append_line(text, ' ', la[pos]);
    const std::string_view buf[] = {text};
    if (out(buf) < 0) return -1;
    g = h + 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Patch

int xdl_patch(mmfile& base, mmfile& patch, int mode, const emit_callback& out,
              const emit_callback& rejects) {
  if (mode != XDL_PATCH_NORMAL && mode != XDL_PATCH_REVERSE) return -1;
  const bool reverse = mode == XDL_PATCH_REVERSE;
  std::string sbase, spatch;
  const std::string_view base_text = contents(base, sbase);
  const std::vector<std::string_view> bl = split_lines(base_text);
  std::vector<hunk> hunks;
  if (!read_patch(contents(patch, spatch), hunks)) return -1;

  const long n = static_cast<long>(bl.size());
  // where line q of the base starts, q == n being the end of the text
  auto at = [&](long q) { return q < n ? bl[q].data() : base_text.data() + base_text.size(); };
  long consumed = 0;
  std::vector<std::string_view> expect, put, buf;
  for (const hunk& h : hunks) {
    expect.clear();
    put.clear();
    for (const hunk_line& l : h.lines) {
      if (l.op == ' ' || l.op == (reverse ? '+' : '-')) expect.push_back(l.text);
      if (l.op == ' ' || l.op == (reverse ? '-' : '+')) put.push_back(l.text);
    }
    const long len = static_cast<long>(expect.size());
    const long start = reverse ? h.s2 : h.s1;
    const long lo = consumed, hi = n - len;
    long found = -1;
    if (lo <= hi) {
      auto matches = [&](long q) {
        for (long k = 0; k < len; ++k)
          if (bl[q + k] != expect[k]) return false;
        return true;
      };
      // The header's position, brought inside the range where the hunk
      // can go; outside it every candidate lies on one side anyway.
      const long pos = std::clamp(len == 0 ? start : start - 1, lo, hi);
      for (long d = 0; pos - d >= lo || pos + d <= hi; ++d) {
        if (pos - d >= lo && matches(pos - d)) {
          found = pos - d;
          break;
        }
        if (d > 0 && pos + d <= hi && matches(pos + d)) {
          found = pos + d;
          break;
        }
      }
    }
    if (found < 0) {
      std::string_view r[] = {h.raw, "\n"};
      if (rejects(std::span(r, has_newline(h.raw) ? 1 : 2)) < 0) return -1;
      continue;
    }
    buf.clear();
    buf.emplace_back(at(consumed), static_cast<size_t>(at(found) - at(consumed)));
    buf.insert(buf.end(), put.begin(), put.end());
    if (out(buf) < 0) return -1;
    consumed = found + len;
  }
  const std::string_view rest[] = {
      std::string_view(at(consumed), static_cast<size_t>(at(n) - at(consumed)))};
  return out(rest) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Bindings

namespace {

constexpr const char* source_name = "src/xdiff.cpp";

[[noreturn]] void step_failed(int line) { throw Failure(sprintf("%s:%d failed", source_name, line)); }

// Memory files released on every way out.
template <size_t N>
struct Mmfiles {
  std::array<mmfile, N> f;
  ~Mmfiles() {
    for (auto& x : f) xdl_free_mmfile(x);
  }
  mmfile& operator[](size_t i) { return f[i]; }
};

int xdlt_store_mmfile(std::string_view s, mmfile& f) {
  if (xdl_init_mmfile(f, block_size, XDL_MMF_ATOMIC) < 0) return -1;
  if (xdl_write_mmfile(f, s.data(), static_cast<long>(s.size())) != static_cast<long>(s.size()))
    return -1;
  return 0;
}

emit_callback writer(mmfile& f) {
  return [&f](std::span<const std::string_view> bufs) {
    for (std::string_view b : bufs)
      if (xdl_write_mmfile(f, b.data(), static_cast<long>(b.size())) != static_cast<long>(b.size()))
        return -1;
    return 0;
  };
}

std::string read_mmfile(mmfile& f) {
  long size = 0, total = 0;
  for (const char* p = xdl_mmfile_first(f, &size); p; p = xdl_mmfile_next(f, &size)) total += size;
  std::string s;
  s.reserve(static_cast<size_t>(total));
  for (const char* p = xdl_mmfile_first(f, &size); p; p = xdl_mmfile_next(f, &size))
    s.append(p, static_cast<size_t>(size));
  return s;
}

patch_result run_patch(std::string_view base, std::string_view patch, int mode) {
  Mmfiles<4> m;  // base, patch, patched text, rejects
  if (mode == XDL_PATCH_NORMAL) {
    if (xdlt_store_mmfile(base, m[0]) < 0)
      throw Failure(sprintf("%s:%d xdlt_store_mmfile() failed (%ld)", source_name, __LINE__,
                            static_cast<long>(base.size())));
    if (xdlt_store_mmfile(patch, m[1]) < 0)
      throw Failure(sprintf("%s:%d xdlt_store_mmfile() failed (%ld)", source_name, __LINE__,
                            static_cast<long>(patch.size())));
  } else {
    if (xdlt_store_mmfile(base, m[0]) < 0) step_failed(__LINE__);
    if (xdlt_store_mmfile(patch, m[1]) < 0) step_failed(__LINE__);
  }
  if (xdl_init_mmfile(m[2], block_size, XDL_MMF_ATOMIC) < 0) step_failed(__LINE__);
  if (xdl_init_mmfile(m[3], block_size, XDL_MMF_ATOMIC) < 0) step_failed(__LINE__);
  if (xdl_patch(m[0], m[1], mode, writer(m[2]), writer(m[3])) < 0) step_failed(__LINE__);
  return {read_mmfile(m[2]), read_mmfile(m[3])};
}

}  // namespace

std::string xdiff_diff(std::string_view a, std::string_view b, int context) {
  Mmfiles<3> m;  // a, b, hunks
  if (xdlt_store_mmfile(a, m[0]) < 0) step_failed(__LINE__);
  if (xdlt_store_mmfile(b, m[1]) < 0) step_failed(__LINE__);
  if (xdl_init_mmfile(m[2], block_size, XDL_MMF_ATOMIC) < 0) step_failed(__LINE__);
  if (xdl_diff(m[0], m[1], context, writer(m[2])) < 0) step_failed(__LINE__);
  return read_mmfile(m[2]);
}

patch_result xdiff_patch(std::string_view base, std::string_view patch) {
  return run_patch(base, patch, XDL_PATCH_NORMAL);
}

patch_result xdiff_revpatch(std::string_view text, std::string_view patch) {
  return run_patch(text, patch, XDL_PATCH_REVERSE);
}

}  // namespace kemlu::xdiff
