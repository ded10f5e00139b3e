// Test support: a loaded object as one line of text, its class followed by
// the fields the loader filled ("KeyColumn 5 holder=#product(a,b)
// ishead=1"); objects are named by their names, empty handles by "-".
#pragma once

#include <string>

class Object;

std::string DescribeObject(Object& object);
