// Test support: the end of a display fixture in the framework's order, as
// the shell's stop and shut-down bring it about. First the fixture drops
// what owns instances (windows, models), then every instance still
// registered goes, the last registered first (a child after its parent),
// then each foundry takes its last BeforeFlush and is deleted while it is
// flushing.
#pragma once

#include <functional>
#include <vector>

class Visual_Foundry;

// Tears the foundries down and clears the list; drop, when given, runs
// first and deletes the instances the fixture's own objects own.
void Display_TearDown(std::vector<Visual_Foundry*>& foundries, const std::function<void()>& drop = {});
