// Files that are not databases of ours: every routine answers with a failure
// value, nothing crashes and the file stays as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/local_exists.h"
#include "db/connection.h"
#include "db/sql.h"
#include "db/table_def.h"
#include "db_fixture.h"

namespace adr::test {
namespace {

class BadInputTest : public DbTest {
  protected:
    std::string bytes(TextView path) {
        std::ifstream in(tp.host(path), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(BadInputTest, NoRoutineChangesOrCrashesOnAFileThatIsNoDatabase) {
    // A real database cut in half, and a file of text.
    const Text real = makeDb("echt.KV3DB", {u"CREATE TABLE ADR (Nr LONG, Name TEXT(30))",
                                            u"INSERT INTO ADR (Nr, Name) VALUES (1, 'a')"});
    const std::string whole = bytes(real);
    tp.writeFile(u"C:\\halb.KV3DB", whole.substr(0, whole.size() / 2));
    tp.writeFile(u"C:\\text.KV3DB", std::string(3000, 'x'));

    for (const Text& path : {Text(u"C:\\halb.KV3DB"), Text(u"C:\\text.KV3DB")}) {
        SCOPED_TRACE(toUtf8(path));
        const std::string before = bytes(path);
        EXPECT_TRUE(existsOnDisk(st(), path));
        EXPECT_EQ(OpenDb(st(), path), nullptr);

        Variant v;
        int32_t errNumber = 0;
        EXPECT_EQ(GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR", u"Nr", v, errNumber), 0);
        EXPECT_NE(errNumber, 0);
        errNumber = 0;
        EXPECT_EQ(ExecuteSql(st(), path, u"DELETE * FROM ADR", false, nullptr, errNumber), 0);
        EXPECT_NE(errNumber, 0);

        int16_t result = -1;
        AddFieldtoTab(st(), path, u"ADR", u"Neu", dao::type::kLong, 0, result, true);
        EXPECT_EQ(result, addfield::kFailed);
        EXPECT_FALSE(ChangeFieldsize_And_Attribut(st(), path, u"ADR", u"Name", 50, Variant(true)));
        std::unique_ptr<dao::Recordset> rs;
        EXPECT_FALSE(IsFieldInTab_Quick(st(), u"Nr", rs, path, u"ADR"));
        std::shared_ptr<dao::Database> none;
        EXPECT_FALSE(AddIndextoTab(st(), path, u"ADR", u"Idx", u"Nr", false, false, false, none));

        EXPECT_EQ(bytes(path), before);
    }
    EXPECT_TRUE(tp.ui.shown().empty());
}

}  // namespace
}  // namespace adr::test
