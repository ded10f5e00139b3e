// Where the tests find the source tree, the built test tools and the vyl
// binary. Only testpaths.cpp is compiled with the build's absolute paths, so
// every other test file compiles the same wherever the tree is checked out.
#pragma once

#include <string>

std::string TestPaths_SourceDir();
std::string TestPaths_ToolsDir();
std::string TestPaths_VylBinary();
// The test host: the shell with a test module (tests/host).
std::string TestPaths_TestHost();
