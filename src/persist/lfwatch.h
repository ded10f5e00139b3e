// The file services' shared parts: the watch of a path under the value
// being computed, the path text of a program string, the string of a text,
// and the connection of a signal to the application object's slot.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <string>

#include "type/strings_.h"

// Watches path under the data segment of the value being computed (its
// system value read that segment last).
void LowFile_Watch(const std::string& path);
// The path a program string names; false for text no file can be named by
// (an embedded NUL byte would name another file than the program sees).
bool LowFile_Path(const String& text, std::string& path);
// Whether path (links followed) is a regular file: opening anything else,
// a FIFO or a terminal, may wait for a writer for ever.
bool LowFile_Regular(const std::string& path);
// Whether a file may be written at path: regular, or missing and then made
// here with the mode of every file the program names (writers that create
// files themselves would give the process default).
bool LowFile_Target(const std::string& path);
// The string of a text; the empty text is the null string.
String LowFile_Text(const std::string& text);

// Connects a signal to the application object's slot (given with SLOT) when
// it has one: the shell's application objects forward to this module. Any
// other host, a tool or a plain application object, gets the fallback
// called directly.
template <class Sender, class Signal, class Fallback>
void LowFile_Connect(Sender* sender, const char* signal, Signal qsignal, const char* slot,
                     Fallback fallback) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application &&
      application->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1).constData()) >= 0)
    QObject::connect(sender, signal, application, slot);
  else
    QObject::connect(sender, qsignal, sender, fallback);
}
