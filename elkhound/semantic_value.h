// The semantic values the GLR engine stores on its stack links and hands to
// the user actions. The engine never looks inside a value: it copies,
// stores and passes it. A value is immutable once made, so one value may
// stand on several links and in several readings at once.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "elkhound/support.h"

namespace kemlu::elkhound {

/// A shared, immutable, type-checked handle to any value (a syntax-tree
/// piece, a token's text, a list ...). Copies share the value; the empty
/// handle stands for "no value".
class SemanticValue {
 public:
  SemanticValue() = default;

  template <class T, class... A>
  static SemanticValue make(A&&... args) {
    SemanticValue v;
    v.ptr_ = std::make_shared<const T>(std::forward<A>(args)...);
    v.type_ = &typeid(T);
    return v;
  }
  template <class T>
  static SemanticValue of(T value) {
    return make<T>(std::move(value));
  }

  bool empty() const { return !ptr_; }
  template <class T>
  bool holds() const {
    return type_ && *type_ == typeid(T);
  }
  /// The value as T; a value of another type is an internal failure.
  template <class T>
  const T& as() const {
    if (!holds<T>()) internal_failure("semantic value of an unexpected type");
    return *static_cast<const T*>(ptr_.get());
  }
  /// Identity of the shared value (null for the empty handle).
  const void* identity() const { return ptr_.get(); }
  void reset() {
    ptr_.reset();
    type_ = nullptr;
  }

 private:
  std::shared_ptr<const void> ptr_;
  const std::type_info* type_ = nullptr;
};

}  // namespace kemlu::elkhound
