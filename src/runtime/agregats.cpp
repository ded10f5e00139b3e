// The aggregator objects and the loader's table that picks one by name.
#include "runtime/agregats.h"

#include "objects/loader.h"

const NumberSum Loader::numbersum;
const NumberProduct Loader::numberproduct;
const NaturalSum Loader::naturalsum;

const Agregator<Number>& Loader::GetAgregatorN(std::string_view name) {
  if (name == "Sum") return numbersum;
  if (name == "Product") return numberproduct;
  return numbersum;
}

const Agregator<Natural>& Loader::GetAgregatorU(std::string_view) { return naturalsum; }
