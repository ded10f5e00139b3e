// The password hash.
#include "util/crypting.h"

#include <QByteArray>
#include <QCryptographicHash>

String Crypting_PasswordHash(String s) {
  if (s.Length() > String::MAXSTRINGLENGTH) return String("", 0);
  QByteArray digest = QCryptographicHash::hash(QByteArrayView(s.Str() ? s.Str() : "", qsizetype(s.Length())),
                                               QCryptographicHash::Sha1);
  return String(digest.constData(), uint32_t(digest.size()));
}
