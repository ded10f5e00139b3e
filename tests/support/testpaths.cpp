// The build's absolute paths, given to this file alone.
#include "support/testpaths.h"

std::string TestPaths_SourceDir() { return VYL_SOURCE_DIR; }
std::string TestPaths_ToolsDir() { return VYL_TOOLS_DIR; }
std::string TestPaths_VylBinary() { return VYL_BINARY; }
std::string TestPaths_TestHost() { return VYL_TESTHOST; }
