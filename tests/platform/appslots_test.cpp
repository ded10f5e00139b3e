// Both application objects take the channel notices under the names and
// argument types a channel sends them with (a by-name call with other types
// would fail without a word).
#include <gtest/gtest.h>

#include <QMetaObject>

#include "platform/mainapp.h"

namespace {

TEST(ApplicationSlots, BothApplicationObjectsTakeTheChannelNotices) {
  const char* notices[] = {"ConnectionBroken(unsigned,size_t)",
                           "ConnectionRead(unsigned,size_t,const QList<QByteArray>&)"};
  for (const QMetaObject* meta : {&Main_Blind::staticMetaObject, &Main_Application::staticMetaObject})
    for (const char* notice : notices)
      EXPECT_GE(meta->indexOfSlot(QMetaObject::normalizedSignature(notice).constData()), 0)
          << meta->className() << " " << notice;
}

}  // namespace
