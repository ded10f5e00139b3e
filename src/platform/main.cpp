// Process entry: starts the long-lived pool, keeps the arguments and hands
// the command line, with Qt's own options set aside, to the run. The run
// reads its command line before it makes the application object, so that
// usage texts and errors never need a display.
#include "platform/main.h"

#include <string>
#include <vector>

#include "main/vyl.h"
#include "util/fastmem.h"

namespace {

int Main_Main(int argc, char** argv, int (*entry)(char**)) {
  FastMemory<100>::Start();
  Main_SetArguments(argc, argv);
  // The argument array stays alive for the whole process.
  static std::vector<std::string> texts = Main_SetAsideQtOptions(argc, argv);
  static std::vector<char*> array;
  for (std::string& t : texts) array.push_back(t.data());
  array.push_back(nullptr);
  int code = entry(array.data());
  Main_DeleteApplication();
  return code;
}

}  // namespace

int main(int argc, char** argv) { return Main_Main(argc, argv, Vyl_Main); }
