#pragma once
// Forwarding wrappers around the database object library that count every
// call and make the Nth fail (once, or from then on), in the manner of
// SQLite's I/O-error tests: run an operation with a failure at call 1, 2, ...
// until it completes, and check after each run that nothing is lost.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/dao/dao.h"
#include "text/error.h"

namespace adr::test {

struct FaultPlan {
    int failAt = 0;           // 0: never
    bool persistent = false;  // fail every counted call from failAt on
    int32_t number = 3045;
    std::string only;              // when set, only calls of this kind count towards failAt
    int calls = 0;                 // every call
    int counted = 0;               // the calls that count towards failAt
    std::vector<std::string> log;  // the calls in order
    // Runs instead of the failure when set (a test that kills its own process there).
    std::function<void()> instead;

    void tick(const std::string& what) {
        ++calls;
        log.push_back(what);
        if (!only.empty() && what != only) return;
        ++counted;
        if (failAt > 0 && (counted == failAt || (persistent && counted > failAt))) {
            if (instead) instead();
            throw Error(number, u"injected failure");
        }
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& l : log) n += l == what;
        return n;
    }
};

// The calls at which a fault test fails an operation of `total` calls, one
// run each, then total + 1: a run that meets no failure. Every call, unless
// ADRBRIDGE_TEST_FAULT_STRIDE is some k > 1 (the test command's slow runs,
// under the sanitizers and under Wine; the plain run tries them all): then
// the first and last calls, where an operation opens and commits, and every
// k-th call between. A prime k fails each call of a loop's body in some pass
// unless the body's length is a multiple of k.
inline std::vector<int> callsToFail(int total) {
    const char* setting = std::getenv("ADRBRIDGE_TEST_FAULT_STRIDE");
    const int stride = setting ? std::max(1, std::atoi(setting)) : 1;
    constexpr int kEnds = 12;
    std::vector<int> calls;
    for (int n = 1; n <= total + 1; ++n)
        if (stride == 1 || n <= kEnds || n > total - kEnds || (n - kEnds) % stride == 0)
            calls.push_back(n);
    return calls;
}

class FaultyTableDef : public dao::TableDef {
  public:
    FaultyTableDef(std::unique_ptr<dao::TableDef> t, FaultPlan& p) : t_(std::move(t)), p_(p) {}
    Text name() const override { return t_->name(); }
    std::vector<dao::FieldDef> fields() const override {
        p_.tick("fields");
        return t_->fields();
    }
    dao::FieldDef field(TextView name) const override {
        p_.tick("field");
        return t_->field(name);
    }
    std::optional<dao::FieldDef> findField(TextView name) const override {
        p_.tick("findField");
        return t_->findField(name);
    }
    void appendField(const dao::FieldDef& f) override {
        p_.tick("appendField");
        t_->appendField(f);
    }
    void deleteField(TextView name) override {
        p_.tick("deleteField");
        t_->deleteField(name);
    }
    void renameField(TextView from, TextView to) override {
        p_.tick("renameField");
        t_->renameField(from, to);
    }
    void setAllowZeroLength(TextView name, bool allow) override {
        p_.tick("setAllowZeroLength");
        t_->setAllowZeroLength(name, allow);
    }
    std::vector<dao::IndexDef> indexes() const override {
        p_.tick("indexes");
        return t_->indexes();
    }
    void appendIndex(const dao::IndexDef& ix) override {
        p_.tick("appendIndex");
        t_->appendIndex(ix);
    }
    void fillField(TextView name, const Variant& value, bool onlyNull) override {
        p_.tick("fillField");
        t_->fillField(name, value, onlyNull);
    }
    void copyField(TextView from, TextView to) override {
        p_.tick("copyField");
        t_->copyField(from, to);
    }

  private:
    std::unique_ptr<dao::TableDef> t_;
    FaultPlan& p_;
};

class FaultyRecordset : public dao::Recordset {
  public:
    FaultyRecordset(std::unique_ptr<dao::Recordset> r, FaultPlan& p) : r_(std::move(r)), p_(p) {}
    int32_t recordCount() const override {
        p_.tick("recordCount");
        return r_->recordCount();
    }
    bool eof() const override { return r_->eof(); }
    bool bof() const override { return r_->bof(); }
    void moveFirst() override {
        p_.tick("moveFirst");
        r_->moveFirst();
    }
    void moveLast() override {
        p_.tick("moveLast");
        r_->moveLast();
    }
    void moveNext() override {
        p_.tick("moveNext");
        r_->moveNext();
    }
    void movePrevious() override { r_->movePrevious(); }
    int32_t fieldCount() const override { return r_->fieldCount(); }
    std::unique_ptr<dao::Field> field(int32_t index) const override {
        p_.tick("fieldAt");
        return r_->field(index);
    }
    std::unique_ptr<dao::Field> findField(TextView name) const override {
        p_.tick("rsFindField");
        return r_->findField(name);
    }
    std::unique_ptr<dao::Field> field(TextView name) const override {
        p_.tick("rsField");
        return r_->field(name);
    }
    Variant valueAt(int32_t index) const override {
        p_.tick("valueAt");
        return r_->valueAt(index);
    }
    void findFirst(TextView criteria) override {
        p_.tick("findFirst");
        r_->findFirst(criteria);
    }
    void findNext(TextView criteria) override { r_->findNext(criteria); }
    bool noMatch() const override { return r_->noMatch(); }
    void addNew() override {
        p_.tick("addNew");
        r_->addNew();
    }
    void edit() override {
        p_.tick("edit");
        r_->edit();
    }
    void setValue(TextView field, Variant v) override {
        p_.tick("setValue");
        r_->setValue(field, std::move(v));
    }
    void setValueAt(int32_t index, Variant v) override {
        p_.tick("setValueAt");
        r_->setValueAt(index, std::move(v));
    }
    void update() override {
        p_.tick("update");
        r_->update();
    }
    void close() override {
        p_.tick("rsClose");
        r_->close();
    }

  private:
    std::unique_ptr<dao::Recordset> r_;
    FaultPlan& p_;
};

class FaultyDatabase : public dao::Database {
  public:
    FaultyDatabase(std::shared_ptr<dao::Database> d, FaultPlan& p) : d_(std::move(d)), p_(p) {}
    Text name() const override { return d_->name(); }
    int32_t status() const override { return d_->status(); }
    std::vector<Text> tableNames() const override { return d_->tableNames(); }
    std::unique_ptr<dao::TableDef> tableDef(TextView table) override {
        p_.tick("tableDef");
        return std::make_unique<FaultyTableDef>(d_->tableDef(table), p_);
    }
    void execute(TextView sql) override {
        p_.tick("execute");
        d_->execute(sql);
    }
    int32_t recordsAffected() const override {
        p_.tick("recordsAffected");
        return d_->recordsAffected();
    }
    std::unique_ptr<dao::Recordset> openRecordset(TextView source, int32_t type,
                                                  int32_t options) override {
        p_.tick("openRecordset");
        return std::make_unique<FaultyRecordset>(d_->openRecordset(source, type, options), p_);
    }
    void newPassword(TextView oldPassword, TextView newPassword) override {
        p_.tick("newPassword");
        d_->newPassword(oldPassword, newPassword);
    }
    void beginTrans() override {
        p_.tick("beginTrans");
        d_->beginTrans();
    }
    void commitTrans() override {
        p_.tick("commitTrans");
        d_->commitTrans();
    }
    void rollback() override {
        p_.tick("rollback");
        d_->rollback();
    }
    void close() override {
        p_.tick("close");
        d_->close();
    }

  private:
    std::shared_ptr<dao::Database> d_;
    FaultPlan& p_;
};

// Also remembers what each open was asked with.
class FaultyEngine : public dao::Engine {
  public:
    struct Open {
        Text path;
        bool exclusive;
        Variant readOnly, connect;
        int pointer;  // the screen's pointer at the time, when a screen is watched
    };

    FaultyEngine(std::shared_ptr<dao::Engine> e, FaultPlan& p) : e_(std::move(e)), p_(p) {}
    std::shared_ptr<dao::Database> openDatabase(TextView path, bool exclusive,
                                                const Variant& readOnly,
                                                const Variant& connect) override {
        opens.push_back({Text(path), exclusive, readOnly, connect, pointerNow ? pointerNow() : 0});
        p_.tick("openDatabase");
        if (openReturnsNothing) return nullptr;
        return std::make_shared<FaultyDatabase>(
            e_->openDatabase(path, exclusive, readOnly, connect), p_);
    }
    std::shared_ptr<dao::Database> createDatabase(TextView path, TextView connect) override {
        return e_->createDatabase(path, connect);
    }
    void idle(int32_t action) override {
        idles.push_back(action);
        p_.tick("idle");
        e_->idle(action);
    }
    std::shared_ptr<void> keepIntactChecks() override { return e_->keepIntactChecks(); }

    std::vector<Open> opens;
    std::vector<int32_t> idles;
    bool openReturnsNothing = false;
    std::function<int()> pointerNow;

  private:
    std::shared_ptr<dao::Engine> e_;
    FaultPlan& p_;
};

}  // namespace adr::test
