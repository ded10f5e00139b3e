// ConstantColumn<T>: the static column with one literal value (bool,
// Natural, Number or String) for every record of its holder. A text literal
// is kept in long-lived memory, so the column still answers after a commit.
#pragma once

#include "objects/column.h"
#include "type/numbers.h"
#include "type/strings_.h"

// How a constant of T is kept: the value itself, a text as long-lived bytes.
template <class T>
struct ConstantColumn_Kept {
  typedef T Type;
};
template <>
struct ConstantColumn_Kept<String> {
  typedef StdString Type;
};

template <class T>
class ConstantColumn : public StaticColumn {
 public:
  typedef typename ConstantColumn_Kept<T>::Type Constant;

  ConstantColumn(Re<Holder> holder, Re<Holder> typeholder, const Constant& constant, std::string_view name)
      : StaticColumn(name), holder(holder), typeholder(typeholder), constant(constant) {}

  void Run() override;
  Re<Holder> TypeOf() override { return typeholder; }
  // True whatever the constant, also for a natural 0 (which has no value).
  bool NotNull() override { return true; }
  std::string_view StringConstant() override {
    if constexpr (std::is_same_v<T, String>)
      return std::string_view(constant.data(), constant.size());
    else
      return std::string_view();
  }
  Natural NaturalConstant() override {
    if constexpr (std::is_same_v<T, Natural>)
      return constant;
    else
      return 0;
  }
  Re<Holder> HolderOf() override { return holder; }

  Re<Holder> holder;
  Re<Holder> typeholder;
  const Constant constant;
};
