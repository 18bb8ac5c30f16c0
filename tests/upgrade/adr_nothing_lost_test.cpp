// Every layout step of the address upgrade with a failure at the 1st, 2nd,
// ... call into the database library (once, and from then on), and with the
// process killed right before a call: afterwards every value is still
// there, and a rerun ends where an uninterrupted run ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "db/table_def.h"
#include "text/number.h"
#include "upgrade/adr_upgrade.h"
#include "upgrade_fixture.h"

namespace adr::test {
namespace {

using Row = std::map<Text, Text>;

std::map<Text, Row> rowsById(const Snapshot& s) {
    std::map<Text, Row> out;
    for (const Row& r : s.rows.at(u"ADR")) out[r.at(u"ID")] = r;
    return out;
}

// The columns by name (their order may differ after an interrupted widening).
std::map<Text, Text> columnsByName(const Snapshot& s) {
    std::map<Text, Text> out;
    for (const auto& f : s.columns.at(u"ADR"))
        out[upper(f.name)] = intToText(f.type) + u"/" + intToText(f.size) + u"/" +
                             (f.allowZeroLength ? u"z" : u"-") + (f.required ? u"r" : u"-") + u"/" +
                             f.defaultValue;
    return out;
}

// The upgrade of the address database that lacks the layout step. Step 11
// missing is seen without a thorough run; the others need one.
bool upgradeWithoutStep(ProcessState& st, int step) {
    Text path = kAdrDb, unused;
    return AdrTab_Konvertierung(st, path, unused, /*force=*/true, step != 11);
}

// The upgrade (args of KilledAtCall, then the missing step) killed at a call.
ADR_CHILD_ENTRY(adr_upgrade_killed) {
    KilledAtCall child(args);
    upgradeWithoutStep(child.st(), std::stoi(args.at(2)));
    return 0;
}

class AdrNothingLostTest : public UpgradeTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        releaseStructures();
        // Present presets keep the runs short: they only get their index checked.
        fromScripts(kPresetsDb, {"AdrVorgabeStruk.sql"});
        adrLayout({GetParam()}, someAddresses());
        pristine = tp.dir / "pristine.KV3DB";
        std::filesystem::copy_file(tp.host(kAdrDb), pristine);
        before = snapshot(kAdrDb);
        EXPECT_TRUE(upgrade());
        finished = snapshot(kAdrDb);
        ASSERT_NE(columnsByName(finished), columnsByName(before)) << "the step changed nothing";
    }

    bool upgrade() { return upgradeWithoutStep(st(), GetParam()); }

    void restore() {
        st().db.sharedEngine.reset();
        copyDb(pristine, kAdrDb);
    }

    // Every value that was there is there still: under its column, or, only
    // while a widening's swap is unfinished, in "B_temp".
    void expectNothingLost() {
        const auto now = rowsById(snapshot(kAdrDb));
        const auto was = rowsById(before);
        ASSERT_EQ(now.size(), was.size());
        for (const auto& [id, row] : was) {
            const Row& r = now.at(id);
            for (const auto& [col, value] : row) {
                auto it = r.find(col);
                if (it == r.end()) {
                    ASSERT_TRUE(r.contains(kTempColumn)) << toUtf8(col) << " is gone";
                    EXPECT_EQ(r.at(kTempColumn), value) << toUtf8(col);
                } else {
                    EXPECT_EQ(it->second, value) << toUtf8(col);
                }
            }
        }
    }

    // A rerun without failures ends where the uninterrupted run ended. A run
    // that got there anyway (its failure was retried) needs none: the last
    // run of each loop, which meets no failure, is that rerun.
    void expectRerunFinishes() {
        const Snapshot now = snapshot(kAdrDb);
        if (columnsByName(now) == columnsByName(finished) && now.rows == finished.rows) return;
        st().db.sharedEngine.reset();
        EXPECT_TRUE(upgrade());
        const Snapshot again = snapshot(kAdrDb);
        EXPECT_EQ(columnsByName(again), columnsByName(finished));
        EXPECT_EQ(again.rows, finished.rows);
    }

    // The database calls of a whole upgrade from the pristine database.
    int callsOfAnUpgrade() {
        restore();
        return callsOf([this] { return upgrade(); });
    }

    std::filesystem::path pristine;
    Snapshot before, finished;
};

TEST_P(AdrNothingLostTest, AFailureAtAnyCallLosesNothingAndARerunFinishes) {
    const std::vector<int> calls = callsToFail(callsOfAnUpgrade());
    // Once, and from a call on (a disk that went away).
    for (bool persistent : {false, true}) {
        int reached = 0;
        for (const int n : calls) {
            restore();
            FaultPlan plan;
            plan.failAt = n;
            plan.persistent = persistent;
            useFaultyEngine(plan);
            upgrade();
            const bool hit = plan.counted >= n;
            SCOPED_TRACE(std::string(persistent ? "failures from call " : "failure at call ") +
                         std::to_string(n) + " (" + (hit ? plan.log[n - 1] : "none") + ")");
            expectNothingLost();
            expectRerunFinishes();
            if (!hit) break;
            ++reached;
        }
        EXPECT_GT(reached, 3);
        EXPECT_EQ(reached + 1, static_cast<int>(calls.size()));
    }
}

TEST_P(AdrNothingLostTest, AProcessKilledBeforeAnyCallLosesNothingAndARerunFinishes) {
    const std::vector<int> calls = callsToFail(callsOfAnUpgrade());
    int killed = 0;
    for (const int n : calls) {
        restore();
        const bool wasKilled = killedAt(n, "adr_upgrade_killed", {std::to_string(GetParam())});
        SCOPED_TRACE("killed before call " + std::to_string(n));
        expectNothingLost();
        expectRerunFinishes();
        if (!wasKilled) break;
        ++killed;
    }
    EXPECT_GT(killed, 3);
    EXPECT_EQ(killed + 1, static_cast<int>(calls.size()));  // the child made the calls counted
}

INSTANTIATE_TEST_SUITE_P(EachLayoutStep, AdrNothingLostTest, ::testing::Range(1, 12),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

}  // namespace
}  // namespace adr::test
