// Bag defaults.
#include "objects/bag.h"

bool Bag::Unique() { return HolderOf()->Global(); }
