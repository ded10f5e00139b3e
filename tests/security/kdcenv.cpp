// The realm of the security tests' process: started before the first test
// (and so before the first GSSAPI call), ended after the last. Missing
// Kerberos tools fail the tests; they are never skipped.
#include <gtest/gtest.h>

#include "support/kdc.h"

namespace {

class KdcEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Kdc_Instance().Start(error)) << error;
  }
  void TearDown() override { Kdc_Instance().Stop(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new KdcEnvironment);

}  // namespace
