// Root base classes: the stream form of an object's number.
#include "util/distinct.h"

#include "persist/rw.h"

void Identifiable::WriteId(Writable& w) const { w.Write(identifid); }

void Identifiable::WriteId2(const Identifiable* object, Writable& w) { w.Write(object ? object->identifid : Natural(0)); }
