// Process entry: starts the long-lived pool, creates the application object
// (a windowless one when any argument is "BLIND") and hands Qt's processed
// argument list to the run.
#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main/vyl.h"
#include "util/fastmem.h"

namespace {

int Main_Main(int argc, char** argv, int (*entry)(char**)) {
  FastMemory<100>::Start();
  bool blind = false;
  for (int i = 1; i < argc; ++i) blind = blind || strcmp(argv[i], "BLIND") == 0;
  std::unique_ptr<QCoreApplication> app;
  if (blind) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);
  // The argument array stays alive for the whole process (a restart reuses it).
  static std::vector<std::string> texts;
  static std::vector<char*> array;
  for (const QString& a : QCoreApplication::arguments()) texts.push_back(a.toUtf8().toStdString());
  for (std::string& t : texts) array.push_back(t.data());
  array.push_back(nullptr);
  int code = entry(array.data());
  app.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) { return Main_Main(argc, argv, Vyl_Main); }
