#pragma once
// Server mode without a server: "Dummy.KV3DB" is a local database file, and
// the server layer's "@" mark in front of a query is taken off.

#include "runtime/dao/dao.h"
#include "text/strings.h"

namespace adr::test {

class StandInDatabase : public dao::Database {
  public:
    StandInDatabase(std::shared_ptr<dao::Database> d, std::vector<Text>& queries)
        : d_(std::move(d)), queries_(queries) {}
    Text name() const override { return d_->name(); }
    int32_t status() const override { return d_->status(); }
    std::vector<Text> tableNames() const override { return d_->tableNames(); }
    std::unique_ptr<dao::TableDef> tableDef(TextView t) override { return d_->tableDef(t); }
    void execute(TextView sql) override { d_->execute(sql); }
    int32_t recordsAffected() const override { return d_->recordsAffected(); }
    std::unique_ptr<dao::Recordset> openRecordset(TextView source, int32_t type,
                                                  int32_t options) override {
        queries_.push_back(Text(source));
        if (source.starts_with(u'@')) source.remove_prefix(1);
        return d_->openRecordset(source, type, options);
    }
    void close() override { d_->close(); }

  private:
    std::shared_ptr<dao::Database> d_;
    std::vector<Text>& queries_;
};

class StandInEngine : public dao::Engine {
  public:
    StandInEngine(std::shared_ptr<dao::Engine> e, Text serverFile)
        : e_(std::move(e)), serverFile_(std::move(serverFile)) {}
    std::shared_ptr<dao::Database> openDatabase(TextView path, bool exclusive,
                                                const Variant& readOnly,
                                                const Variant& connect) override {
        const bool server = equalsNoCase(path, u"Dummy.KV3DB");
        auto db =
            e_->openDatabase(server ? TextView(serverFile_) : path, exclusive, readOnly, connect);
        return server ? std::make_shared<StandInDatabase>(db, queries) : db;
    }
    std::shared_ptr<dao::Database> createDatabase(TextView path, TextView connect) override {
        return e_->createDatabase(path, connect);
    }
    void idle(int32_t action) override { e_->idle(action); }

    // What reached the server database, as sent.
    std::vector<Text> queries;

  private:
    std::shared_ptr<dao::Engine> e_;
    Text serverFile_;
};

}  // namespace adr::test
