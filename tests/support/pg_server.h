#pragma once
// A database of its own on the test command's PostgreSQL cluster
// (scripts/with_postgres.sh sets ADRBRIDGE_TEST_PG_DSN): made for one test,
// dropped after it. Without the setting the server tests skip.
//
//   PgTestDatabase pg;
//   if (!pg.ready()) GTEST_SKIP() << PgTestDatabase::kSkipReason;
//   tp.setEnv("ADRBRIDGE_SERVER_DSN", pg.dsn());

#include <string>

namespace adr::test {

class PgTestDatabase {
  public:
    static constexpr const char* kSkipReason =
        "no PostgreSQL: run the tests through scripts/test.sh or scripts/with_postgres.sh "
        "(ADRBRIDGE_TEST_PG_DSN)";

    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool ready() const { return !dsn_.empty(); }
    // The connection string of the test's own database.
    const std::string& dsn() const { return dsn_; }
    // The cluster's connection string (the maintenance database).
    static std::string clusterDsn();
    // Runs SQL on the test's database as it stands (setting up rows the
    // suite's other programs would have written); returns the first value
    // of the first row ("" when none). Fails the test on an error.
    std::string sql(const std::string& statement) const;
    // Ends the server side of the library's connections to the test's
    // database, as a server restart does, and nobody else's.
    void breakConnections() const;
    // Restarts the cluster; false when the test command gave no way to.
    static bool restartServer();

  private:
    std::string name_;
    std::string dsn_;
};

}  // namespace adr::test
