// Small test kinds of columns, bags and methods: each is defined on a given
// holder with values (or elements) of another, and reports the shape flags a
// test sets on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "objects/bag.h"
#include "objects/column.h"
#include "objects/method.h"

class TestColumn : public Column {
 public:
  TestColumn(std::string name, Holder* holder, Holder* type) : Column(name), holder(holder), type(type) {}

  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> TypeOf() override { return Re<Holder>::Of(type); }
  bool Static() override { return isstatic; }
  bool IsHead() override { return ishead; }
  bool IsSelf() override { return isself; }
  std::string_view StringConstant() override { return constant; }
  const Column_Vector& Common() override { return common; }
  // A test column reaches the columns in uses.
  void DirectlyAccessible2(Column_Set& set) override {
    for (Column* c : uses) c->DirectlyAccessible(set);
  }
  void Run() override { runs++; }

  Holder* holder;
  Holder* type;
  bool isstatic = false;
  bool ishead = false;
  bool isself = false;
  std::string constant;
  Column_Vector common;
  std::vector<Column*> uses;
  int runs = 0;
};

class TestBag : public Bag {
 public:
  TestBag(std::string name, Holder* holder, Holder* base) : Bag(name), holder(holder), base(base) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Re<Holder> Base() override { return Re<Holder>::Of(base); }
  Holder* holder;
  Holder* base;
};

class TestMethod : public Method {
 public:
  TestMethod(std::string name, Holder* holder) : Method(name), holder(holder) {}
  Re<Holder> HolderOf() override { return Re<Holder>::Of(holder); }
  Holder* holder;
};
