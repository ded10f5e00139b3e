// The aggregate columns' run-times: always the stored strategy, tag -16
// over numbers and -15 over naturals.
#include "runtime/agrcolum_e.h"

template <>
void AgregateColumn<Number>::Run() {
  SecondaryColumn<-16>::CreateStored(*this);
}
template <>
void AgregateColumn<Natural>::Run() {
  SecondaryColumn<-15>::CreateStored(*this);
}
