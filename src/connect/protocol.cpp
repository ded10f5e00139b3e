// The protocol engine's reserved objects.
#include "connect/protocol.h"

Re2<Holder> Protocol_::connectivityholder;
Re2<Column> Protocol_::addresscolumn;
Re2<Column> Protocol_::portcolumn;
