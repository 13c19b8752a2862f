// A store of either kind for contract tests: SQLite in a temporary file, PostgreSQL in a
// cluster the suite starts for itself.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "postgres_cluster.h"
#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane::test {

enum class Backend { sqlite, postgres };

class StoreFixture : public testing::TestWithParam<Backend> {
  protected:
    // One cluster for all PostgreSQL cases of a suite, started by the first.
    static void TearDownTestSuite() { cluster_.reset(); }

    void SetUp() override {
        if (GetParam() == Backend::postgres) {
            const auto binaries = PostgresCluster::find_binaries();
            if (!binaries) {
                GTEST_SKIP()
                    << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); "
                       "install the postgresql package to run the PostgreSQL store tests";
            }
            if (!cluster_) {
                cluster_ = std::make_unique<PostgresCluster>(*binaries);
            }
            database_ = cluster_->create_database();
        } else {
            database_ = (dir_.path() / "leaderboard.db").string();
        }
    }

    std::unique_ptr<ISubmissionStore> open() { return open_submission_store(database_); }

    inline static std::unique_ptr<PostgresCluster> cluster_;
    TempDir dir_;
    std::string database_;
};

inline std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

}  // namespace quilvane::test
