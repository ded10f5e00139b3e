// Process entry: creates the application object and hands the processed
// argument list to the run.
#include <QCoreApplication>
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

#include "main/vyl.h"

namespace {

int Main_Main(int argc, char** argv, int (*entry)(char**)) {
  QCoreApplication app(argc, argv);
  // The argument array stays alive for the whole process (a restart reuses it).
  static std::vector<std::string> texts;
  static std::vector<char*> array;
  for (const QString& a : QCoreApplication::arguments()) texts.push_back(a.toUtf8().toStdString());
  for (std::string& t : texts) array.push_back(t.data());
  array.push_back(nullptr);
  return entry(array.data());
}

}  // namespace

int main(int argc, char** argv) { return Main_Main(argc, argv, Vyl_Main); }
