// Small containers and checks of the GLR parse engine: the growable stack
// tArrayStack, the free list tObjectPool built on it, the optional-value and
// list tests, and the engine's internal assertions. They know nothing of
// grammars or parsing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kemlu::elkhound {

/// A broken invariant of the engine ("assertion failure"); correct tables
/// and user actions never raise it.
[[noreturn]] void internal_failure(const std::string& what);

inline void xassert(bool cond) {
  if (!cond) internal_failure("assertion failure");
}
inline void xassertdb(bool cond) {
  if (!cond) internal_failure("(db) assertion failure");
}

/// The value of a present optional; an absent one fails.
template <class T>
const T& getSome(const std::optional<T>& o) {
  if (!o) internal_failure("getSome applied to None");
  return *o;
}
template <class T>
bool isSome(const std::optional<T>& o) {
  return o.has_value();
}
template <class T>
bool isNone(const std::optional<T>& o) {
  return !o.has_value();
}
/// True when o is present and equal to v (identity for pointers).
template <class T>
bool someEquals(const std::optional<T>& o, const T& v) {
  return o && *o == v;
}
template <class L>
bool isEmpty(const L& l) {
  return l.empty();
}
template <class L>
bool isNotEmpty(const L& l) {
  return !l.empty();
}

/// A new array of new_size copies of filler with arr's elements in front.
template <class T>
std::vector<T> growArray(const std::vector<T>& arr, size_t new_size, const T& filler) {
  std::vector<T> grown(new_size, filler);
  for (size_t i = 0; i < arr.size() && i < new_size; ++i) grown[i] = arr[i];
  return grown;
}

/// Doubles the array in cell until index is a valid position in it.
template <class T>
void ensureIndexDoubler(std::vector<T>& cell, size_t index, const T& filler) {
  while (cell.size() < index + 1) cell = growArray(cell, cell.empty() ? 1 : cell.size() * 2, filler);
}

/// A stack over an array that doubles when full. Popped elements stay in
/// the storage, and elt/setElt address any slot of the storage, which the
/// engine relies on for its scratch arrays.
template <class T>
class tArrayStack {
 public:
  explicit tArrayStack(T filler) : arr_(16, filler), filler_(std::move(filler)) {}

  void push(const T& x) {
    if (len_ == static_cast<int>(arr_.size())) arr_ = growArray(arr_, 2 * static_cast<size_t>(len_), filler_);
    arr_[len_] = x;
    ++len_;
  }
  T pop() {
    check(len_ - 1);
    --len_;
    return arr_[len_];
  }
  const T& top() const {
    check(len_ - 1);
    return arr_[len_ - 1];
  }
  const T& elt(int i) const {
    check(i);
    return arr_[i];
  }
  void setElt(int i, const T& x) {
    check(i);
    arr_[i] = x;
  }
  int length() const { return len_; }
  bool isEmpty() const { return len_ == 0; }
  bool isNotEmpty() const { return len_ > 0; }

  template <class F>
  void iter(F&& f) const {
    int n = len_;
    for (int i = 0; i < n; ++i) f(arr_[i]);
  }
  template <class P>
  int findIndex(P&& p) const {
    for (int i = 0; i < len_; ++i)
      if (p(arr_[i])) return i;
    return -1;
  }
  template <class P>
  std::optional<T> findOption(P&& p) const {
    int i = findIndex(p);
    if (i < 0) return std::nullopt;
    return arr_[i];
  }
  template <class P>
  bool contains(P&& p) const {
    return findIndex(p) >= 0;
  }

  void swapWith(tArrayStack& other) {
    std::vector<T> mine = std::move(arr_);
    int n = len_;
    arr_ = std::move(other.private_getArray());
    len_ = other.length();
    other.private_setArray(std::move(mine));
    other.private_setLength(n);
  }

  // Used by swapWith; they expose the storage itself.
  std::vector<T>& private_getArray() { return arr_; }
  void private_setArray(std::vector<T> a) { arr_ = std::move(a); }
  void private_setLength(int n) { len_ = n; }
  int storage_size() const { return static_cast<int>(arr_.size()); }

 private:
  void check(int i) const {
    if (i < 0 || i >= static_cast<int>(arr_.size())) out_of_bounds();
  }
  std::vector<T> arr_;
  int len_ = 0;
  T filler_;
};

// Holds the objects of a tObjectPool; a base of its own so that the
// pool's first object exists before the stack is given it as filler.
template <class T>
struct tObjectPool_store {
  using Allocator = std::function<std::unique_ptr<T>()>;
  explicit tObjectPool_store(Allocator a) : allocator(std::move(a)) {}
  T* make() {
    owned.push_back(allocator());
    return owned.back().get();
  }
  Allocator allocator;
  std::vector<std::unique_ptr<T>> owned;
};

/// A free list of objects made by an allocator. alloc hands back the most
/// recently returned object, else a new one; dealloc keeps an object for
/// reuse without checking it. The pool owns every object it ever made and
/// frees them all when it goes, so a parse abandoned by an exception leaks
/// nothing.
template <class T>
class tObjectPool : private tObjectPool_store<T>, public tArrayStack<T*> {
 public:
  using Allocator = typename tObjectPool_store<T>::Allocator;
  explicit tObjectPool(Allocator allocator)
      : tObjectPool_store<T>(std::move(allocator)), tArrayStack<T*>(this->make()) {}
  T* alloc() {
    if (this->isNotEmpty()) return this->pop();
    return this->make();
  }
  void dealloc(T* obj) { this->push(obj); }
};

}  // namespace kemlu::elkhound
