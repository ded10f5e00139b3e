// Reads back the warnings a test caused: the messages of "warnings.log" in
// the current directory (a TempDirTest gives each test its own).
#pragma once

#include <string>
#include <vector>

// The message of every line, without the program, process and time prefix.
std::vector<std::string> LoggedWarnings();
