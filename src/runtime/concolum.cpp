// The constant columns' run-times: the static strategy of their tag.
#include "runtime/concolum_e.h"

template <class T>
void ConstantColumn<T>::Run() {
  SecondaryColumn<ConstantColumn_Tag<T>>::CreateStatic(*this);
}

template class ConstantColumn<bool>;
template class ConstantColumn<Natural>;
template class ConstantColumn<Number>;
template class ConstantColumn<String>;
