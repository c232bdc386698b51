// The fixture of the tests that hold for both of the service's back ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_env.h"

namespace leaderboard::test {

/// A test run once on each back end (its parameter, "sqlite" or "postgresql"), with a folder and a
/// database of its own; the PostgreSQL runs skip when the tests have no server. A fixture that
/// adds to `SetUp` calls this one first and returns when `IsSkipped()`.
class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      if (PostgresAdminUrl().empty()) GTEST_SKIP() << kNoPostgres;
      postgres_ = std::make_unique<PostgresDatabase>();
    }
    database_ = DatabaseFor(GetParam(), dir_, postgres_.get());
  }

  TempDir dir_;
  std::unique_ptr<PostgresDatabase> postgres_;
  std::string database_;
};

/// Instantiates a `BackendTest` suite over both back ends, each run named after its back end.
#define BR_INSTANTIATE_BACKENDS(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const auto& info) { return info.param; })

}  // namespace leaderboard::test
