// Test fixture: a fresh volatile arena in a fresh temporary directory.
#pragma once

#include "support/testdir.h"
#include "util/fastmem_arena.h"

class PrivateArenaTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    arena.Init();
  }
  void TearDown() override {
    arena.Detach();
    TempDirTest::TearDown();
  }
  FastMemory_Private arena;
};
