// The containers' merge of their children with a new list of records: a
// table of list pairs, and random sequences against a model that keeps,
// from the end, the children whose records stay in the same relative
// order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "render/control_merge.h"

namespace {

// A child: its record (a letter) and its identity (the number of the list
// that made it, and its place there).
struct Child {
  char record;
  int made;
};

// Children as the merge leaves them, and what it did.
class Steps : public Control_MergeSteps {
 public:
  Steps(std::vector<Child> children, std::string wanted, int generation)
      : children(std::move(children)), wanted(std::move(wanted)), generation(generation) {}

  bool Same(size_t child, size_t j) override { return children.at(child).record == wanted.at(j); }
  void Destroy(size_t child) override {
    destroyed += children.at(child).record;
    children.erase(children.begin() + ptrdiff_t(child));
  }
  void Create(size_t j, size_t at) override {
    ASSERT_LE(at, children.size());
    created += wanted.at(j);
    children.insert(children.begin() + ptrdiff_t(at), Child{wanted[j], generation});
  }
  void Keep(size_t child, size_t j) override {
    EXPECT_EQ(children.at(child).record, wanted.at(j));
    kept += children[child].record;
  }

  std::vector<Child> children;
  std::string wanted;
  int generation;
  std::string destroyed, created, kept;
};

std::vector<Child> Made(const std::string& records, int generation) {
  std::vector<Child> children;
  for (char r : records) children.push_back({r, generation});
  return children;
}

std::string Records(const std::vector<Child>& children) {
  std::string s;
  for (const Child& c : children) s += c.record;
  return s;
}

std::string Sorted(std::string s) {
  std::sort(s.begin(), s.end());
  return s;
}

TEST(ControlMergeTest, ListPairs) {
  struct Case {
    const char* before;
    const char* after;
    const char* kept;  // the records whose children stay, in any order
  };
  const Case cases[] = {
      {"", "", ""},           {"", "XYZ", ""},      {"XYZ", "", ""},         {"XYZ", "XYZ", "XYZ"},
      {"XYZ", "XZ", "XZ"},    {"XYZ", "ZXY", "Z"},  {"XYZ", "YZX", "YZ"},    {"XYZ", "WXYZ", "XYZ"},
      {"XYZ", "XYZW", "XYZ"}, {"XYZ", "XWZ", "XZ"}, {"ABCDE", "EDCBA", "E"}, {"ABCDE", "BADCE", "BDE"},
      {"AB", "CD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    Steps steps(Made(c.before, 0), c.after, 1);
    Control_Merge(steps.children.size(), steps.wanted.size(), steps);
    EXPECT_EQ(Records(steps.children), c.after);
    EXPECT_EQ(Sorted(steps.kept), Sorted(c.kept));
    std::string old;
    for (const Child& child : steps.children)
      if (child.made == 0) old += child.record;
    EXPECT_EQ(Sorted(old), Sorted(c.kept));
    // Everything else made anew; everything not kept gone.
    EXPECT_EQ(steps.created.size() + steps.kept.size(), steps.wanted.size());
    EXPECT_EQ(steps.destroyed.size() + steps.kept.size(), std::string(c.before).size());
  }
}

// The model: walking both lists from the end, a child stays when its
// record is still listed below the last one kept.
std::string ModelKept(const std::string& before, const std::string& after) {
  std::string kept;
  size_t limit = after.size();
  for (size_t i = before.size(); i-- > 0;) {
    const size_t at = after.find(before[i]);
    if (at == std::string::npos || at >= limit) continue;
    kept.insert(kept.begin(), before[i]);
    limit = at;
  }
  return kept;
}

TEST(ControlMergeTest, RandomSequencesFollowTheModel) {
  std::mt19937 random(51);
  const std::string letters = "ABCDEFGHIJKL";
  std::vector<Child> children;
  for (int generation = 1; generation <= 2000; generation++) {
    // A new list: a random selection of the letters in random order, often
    // close to the old one.
    std::string wanted = Records(children);
    switch (random() % 4) {
      case 0: {
        wanted = letters;
        std::shuffle(wanted.begin(), wanted.end(), random);
        wanted.resize(random() % (letters.size() + 1));
        break;
      }
      case 1:
        if (!wanted.empty()) wanted.erase(random() % wanted.size(), 1);
        break;
      case 2: {
        std::string missing;
        for (char l : letters)
          if (wanted.find(l) == std::string::npos) missing += l;
        if (!missing.empty())
          wanted.insert(random() % (wanted.size() + 1), 1, missing[random() % missing.size()]);
        break;
      }
      default:
        if (wanted.size() > 1) std::swap(wanted[random() % wanted.size()], wanted[random() % wanted.size()]);
        break;
    }
    const std::string before = Records(children);
    SCOPED_TRACE(before + " -> " + wanted);
    Steps steps(children, wanted, generation);
    Control_Merge(children.size(), wanted.size(), steps);
    ASSERT_EQ(Records(steps.children), wanted);
    const std::string kept = ModelKept(before, wanted);
    std::string old;
    for (const Child& child : steps.children)
      if (child.made != generation) old += child.record;
    ASSERT_EQ(old, kept);
    // A kept child is the same one as before.
    for (const Child& child : steps.children) {
      if (child.made == generation) continue;
      auto was = std::find_if(children.begin(), children.end(),
                              [&](const Child& c) { return c.record == child.record; });
      ASSERT_NE(was, children.end());
      ASSERT_EQ(was->made, child.made);
    }
    ASSERT_EQ(steps.destroyed.size(), before.size() - kept.size());
    children = steps.children;
  }
}

}  // namespace
