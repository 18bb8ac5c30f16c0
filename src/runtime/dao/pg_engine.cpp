// The engine, database and table-definition objects on the database server.

#include "runtime/dao/pg_engine.h"

#include <sodium.h>

#include <cstdio>
#include <optional>
#include <set>

#include "runtime/dao/jet_errors.h"
#include "runtime/dao/jet_sql.h"
#include "runtime/dao/jet_types.h"
#include "runtime/dao/pg_emitter.h"
#include "runtime/dao/pg_internal.h"
#include "runtime/dao/sqlite_util.h"
#include "text/convert.h"
#include "text/strings.h"

namespace adr::dao {

namespace {

Text fileNameOf(TextView path) {
    const size_t cut = path.find_last_of(u"\\/:");
    return Text(cut == TextView::npos ? path : path.substr(cut + 1));
}

Text baseNameOf(TextView path) {
    const Text name = fileNameOf(path);
    const size_t dot = name.rfind(u'.');
    return dot == Text::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string qualified(const std::string& schema, TextView table) {
    return pgQualified(schema, table);
}

// "+Nr;-Name" -> "nr", "name" quoted.
std::string indexColumns(TextView fields) {
    std::string out;
    size_t start = 0;
    while (start <= fields.size()) {
        size_t end = fields.find(u';', start);
        if (end == TextView::npos) end = fields.size();
        Text f = trim(fields.substr(start, end - start));
        if (!f.empty() && (f[0] == u'+' || f[0] == u'-')) f.erase(0, 1);
        if (!f.empty()) out += (out.empty() ? "" : ", ") + pgName(f);
        start = end + 1;
    }
    return out;
}

bool isTextType(int32_t t) {
    return t == type::kText || t == type::kMemo;
}

// A field rule's constraint name: the prefix and the column's name, cut as
// the server cuts names (63 bytes, whole characters).
std::string ruleName(const char* prefix, TextView column) {
    std::string n = prefix + toUtf8(lower(column));
    if (n.size() > 63) {
        size_t cut = 63;
        while (cut > 0 && (static_cast<unsigned char>(n[cut]) & 0xc0) == 0x80) --cut;
        n.resize(cut);
    }
    return n;
}

// The server's default expression for a Jet default text ("" for none).
std::string defaultLiteral(const FieldDef& f) {
    if (f.defaultValue.empty()) return {};
    const auto v = readJetDefault(f.defaultValue);
    return v ? PgEmitter().literal(*v) : std::string();
}

std::string noZeroLengthCheck(const FieldDef& f) {
    return "CONSTRAINT " + quoteId(ruleName(kPgNoZeroLengthRule, f.name)) + " CHECK (" +
           pgName(f.name) + " <> '')";
}

// A column of a new table, with its rules and default.
std::string columnText(const FieldDef& f) {
    std::string s = pgName(f.name) + " " + pgColumnType(f);
    if (f.required) s += " NOT NULL";
    if (const std::string d = defaultLiteral(f); !d.empty()) s += " DEFAULT " + d;
    if (isTextType(f.type) && !f.allowZeroLength) s += " " + noZeroLengthCheck(f);
    return s;
}

// The default's Jet text is kept beside it, so that it reads back as set.
void commentDefault(PgSession& s, const std::string& table, const FieldDef& f) {
    if (defaultLiteral(f).empty()) return;
    s.exec("COMMENT ON COLUMN " + table + "." + pgName(f.name) + " IS " +
           quoteLiteral(f.defaultValue));
}

// Index names are the schema's on the server, the table's in Jet.
std::string indexName(TextView table, TextView index) {
    return pgName(Text(table) + u"_" + Text(index));
}

void lockSchema(PgSession& s, const std::string& schema) {
    s.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {Variant(fromUtf8(schema))});
}

// Makes the schema of a server database (inside the caller's transaction).
void ensureSchema(PgSession& s, const std::string& schema, TextView fileName,
                  bool temporary = false) {
    lockSchema(s, schema);
    s.exec("CREATE SCHEMA IF NOT EXISTS " + quoteId(schema));
    s.exec(
        "INSERT INTO kv_server.adr_objects (schema_name, file_name, temporary) VALUES ($1, $2, "
        "$3) ON CONFLICT (schema_name) DO NOTHING",
        {Variant(fromUtf8(schema)), Variant(upper(baseNameOf(fileName))), Variant(temporary)});
}

int32_t tableCount(PgSession& s, const std::string& schema) {
    PgResult r = s.exec("SELECT count(*)::int FROM pg_tables WHERE schemaname = $1",
                        {Variant(fromUtf8(schema))});
    return static_cast<int32_t>(pgValue(r.get(), 0, 0).toNumber());
}

std::vector<Text> tablesOf(PgSession& s, const std::string& schema) {
    PgResult r = s.exec("SELECT tablename FROM pg_tables WHERE schemaname = $1 ORDER BY 1",
                        {Variant(fromUtf8(schema))});
    std::vector<Text> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back(pgValue(r.get(), i, 0).text());
    return out;
}

bool tableExists(PgSession& s, const std::string& schema, TextView table) {
    PgResult r =
        s.exec("SELECT to_regclass($1) IS NOT NULL", {Variant(fromUtf8(qualified(schema, table)))});
    return PQgetvalue(r.get(), 0, 0)[0] == 't';
}

class PgTableDef : public TableDef {
  public:
    PgTableDef(PgTarget t, Text table) : t_(std::move(t)), table_(std::move(table)) {}

    Text name() const override { return table_; }

    std::vector<FieldDef> fields() const override {
        t_.check();
        const Variant table(fromUtf8(qualified(t_.schema, table_)));
        PgResult r = t_.ctx->session.exec(
            "SELECT a.attname, a.atttypid::int, a.atttypmod, a.attnotnull, "
            "pg_get_expr(d.adbin, d.adrelid), a.attidentity <> '', "
            "col_description(a.attrelid, a.attnum) FROM pg_attribute a "
            "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum",
            {table});
        const std::set<std::string> rules = checkRules();
        std::vector<FieldDef> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            FieldDef f;
            f.name = pgValue(r.get(), i, 0).text();
            const auto oid = static_cast<Oid>(pgValue(r.get(), i, 1).toNumber());
            f.type = jetTypeOf(oid);
            const int mod = static_cast<int>(pgValue(r.get(), i, 2).toNumber());
            f.size = f.type == type::kText ? (mod > 4 ? mod - 4 : 255) : typeSize(f.type);
            f.required = pgValue(r.get(), i, 3).toBool() ||
                         rules.contains(ruleName(kPgRequiredRule, f.name));
            f.allowZeroLength =
                isTextType(f.type) && !rules.contains(ruleName(kPgNoZeroLengthRule, f.name));
            const Variant dflt = pgValue(r.get(), i, 4), comment = pgValue(r.get(), i, 6);
            if (!dflt.isNull()) f.defaultValue = comment.isNull() ? dflt.text() : comment.text();
            if (pgValue(r.get(), i, 5).toBool()) f.attributes |= fieldattr::kAutoIncrement;
            f.attributes |= f.type == type::kText || f.type == type::kMemo ? fieldattr::kVariable
                                                                           : fieldattr::kFixed;
            out.push_back(f);
        }
        if (out.empty() && !tableExists(t_.ctx->session, t_.schema, table_))
            throw jetError(err::kJetItemNotFound, table_);
        return out;
    }
    FieldDef field(TextView name) const override {
        auto f = findField(name);
        if (!f) throw jetError(err::kJetItemNotFound, name);
        return *f;
    }
    std::optional<FieldDef> findField(TextView name) const override {
        for (auto& f : fields())
            if (equalsNoCase(f.name, name)) return f;
        return std::nullopt;
    }
    // As in Jet, the rows already there keep their Null: the default and
    // the rules count from the next write on (the rules NOT VALID).
    void appendField(const FieldDef& f) override {
        if (findField(f.name)) throw jetError(err::kJetDuplicateField, f.name);
        PgSession& s = t_.ctx->session;
        s.useSchema(t_.schema);
        PgTransaction tx(s);
        alter("ADD COLUMN " + pgName(f.name) + " " + pgColumnType(f));
        if (const std::string d = defaultLiteral(f); !d.empty()) {
            alter("ALTER COLUMN " + pgName(f.name) + " SET DEFAULT " + d);
            commentDefault(s, qualified(t_.schema, table_), f);
        }
        if (f.required && !(f.attributes & fieldattr::kAutoIncrement))
            alter("ADD CONSTRAINT " + quoteId(ruleName(kPgRequiredRule, f.name)) + " CHECK (" +
                  pgName(f.name) + " IS NOT NULL) NOT VALID");
        if (isTextType(f.type) && !f.allowZeroLength)
            alter("ADD " + noZeroLengthCheck(f) + " NOT VALID");
        tx.commit();
    }
    void deleteField(TextView name) override {
        field(name);
        alter("DROP COLUMN " + pgName(name));
    }
    // The column's rules keep following its name.
    void renameField(TextView from, TextView to) override {
        field(from);
        const std::set<std::string> rules = checkRules();
        PgSession& s = t_.ctx->session;
        s.useSchema(t_.schema);
        PgTransaction tx(s);
        alter("RENAME COLUMN " + pgName(from) + " TO " + pgName(to));
        for (const char* prefix : {kPgRequiredRule, kPgNoZeroLengthRule})
            if (rules.contains(ruleName(prefix, from)))
                alter("RENAME CONSTRAINT " + quoteId(ruleName(prefix, from)) + " TO " +
                      quoteId(ruleName(prefix, to)));
        tx.commit();
    }
    void setAllowZeroLength(TextView name, bool allow) override {
        const FieldDef f = field(name);
        if (!isTextType(f.type)) throw jetError(err::kJetInvalidOperation);
        if (f.allowZeroLength == allow) return;
        if (allow)
            alter("DROP CONSTRAINT IF EXISTS " + quoteId(ruleName(kPgNoZeroLengthRule, f.name)));
        else
            alter("ADD " + noZeroLengthCheck(f) + " NOT VALID");
    }
    std::vector<IndexDef> indexes() const override {
        t_.check();
        PgResult r = t_.ctx->session.exec(
            "SELECT c.relname, i.indisprimary, i.indisunique, "
            "(SELECT string_agg(a.attname, ';' ORDER BY k.n) FROM unnest(i.indkey) WITH "
            "ORDINALITY k(attnum, n) JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
            "a.attnum = k.attnum) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
            "WHERE i.indrelid = to_regclass($1) ORDER BY 1",
            {Variant(fromUtf8(qualified(t_.schema, table_)))});
        std::vector<IndexDef> out;
        const Text prefix = lower(table_) + u"_";
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            IndexDef ix;
            ix.name = pgValue(r.get(), i, 0).text();
            if (startsWithNoCase(ix.name, prefix)) ix.name.erase(0, prefix.size());
            ix.primary = pgValue(r.get(), i, 1).toBool();
            ix.unique = pgValue(r.get(), i, 2).toBool();
            ix.fields = pgValue(r.get(), i, 3).toText();
            out.push_back(ix);
        }
        return out;
    }
    void appendIndex(const IndexDef& ix) override {
        for (auto& have : indexes())
            if (equalsNoCase(have.name, ix.name)) throw jetError(err::kJetIndexExists, ix.name);
        t_.check();
        t_.ctx->session.useSchema(t_.schema);
        if (ix.primary)
            t_.ctx->session.exec("ALTER TABLE " + pgName(table_) + " ADD CONSTRAINT " +
                                 indexName(table_, ix.name) + " PRIMARY KEY (" +
                                 indexColumns(ix.fields) + ")");
        else
            t_.ctx->session.exec(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                                 indexName(table_, ix.name) + " ON " + pgName(table_) + " (" +
                                 indexColumns(ix.fields) + ")");
    }

  private:
    // The names of the table's CHECK constraints.
    std::set<std::string> checkRules() const {
        PgResult r = t_.ctx->session.exec(
            "SELECT conname FROM pg_constraint WHERE conrelid = to_regclass($1) AND contype = 'c'",
            {Variant(fromUtf8(qualified(t_.schema, table_)))});
        std::set<std::string> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) out.insert(PQgetvalue(r.get(), i, 0));
        return out;
    }

    void alter(const std::string& what) {
        t_.check();
        t_.ctx->session.useSchema(t_.schema);
        t_.ctx->session.exec("ALTER TABLE " + pgName(table_) + " " + what, {},
                             err::kJetSyntaxAlterTable);
        t_.ctx->columns.clear();
    }

    PgTarget t_;
    Text table_;
};

class PgDatabase : public Database {
  public:
    PgDatabase(std::shared_ptr<PgContext> ctx, Text name, bool central)
        : t_{std::move(ctx), central ? std::string(kCentralSchema) : serverSchemaOf(name),
             std::make_shared<bool>(true)},
          name_(std::move(name)),
          central_(central) {}
    ~PgDatabase() override { close(); }

    Text name() const override { return name_; }
    // The central database is there while connected; a file's database
    // counts its tables (0: nothing of it is on the server).
    int32_t status() const override {
        if (!*t_.open) return 0;
        return central_ ? 1 : tableCount(session(), t_.schema);
    }
    std::vector<Text> tableNames() const override {
        t_.check();
        return tablesOf(session(), t_.schema);
    }
    std::unique_ptr<TableDef> tableDef(TextView table) override {
        t_.check();
        if (!tableExists(session(), t_.schema, table)) throw jetError(err::kJetItemNotFound, table);
        return std::make_unique<PgTableDef>(t_, Text(table));
    }

    void execute(TextView sql) override {
        t_.check();
        const JetStatement st = readJetSql(sql);
        PgSession& s = session();
        s.useSchema(t_.schema);
        const PgEmitter emitter;
        using K = JetStatement::Kind;
        int32_t affected = 0;
        switch (st.kind) {
            case K::Select:
                throw jetError(err::kJetCannotExecuteSelect);
            case K::Action: {
                PgResult r = s.exec(emitter.statement(st), st.params, st.syntaxNumber);
                affected = std::atoi(PQcmdTuples(r.get()));
                break;
            }
            case K::SelectInto:
                affected = selectInto(st);
                break;
            case K::CreateTable: {
                std::string cols;
                for (const auto& f : st.fields) cols += (cols.empty() ? "" : ", ") + columnText(f);
                for (const auto& ix : st.indexes)
                    cols += std::string(", ") + (ix.primary ? "PRIMARY KEY (" : "UNIQUE (") +
                            indexColumns(ix.fields) + ")";
                PgTransaction tx(s);
                ensureSchema(s, t_.schema, name_);
                const std::string table = qualified(t_.schema, st.table);
                s.exec("CREATE TABLE " + table + " (" + cols + ")", {}, err::kJetSyntaxCreateTable);
                for (const auto& f : st.fields) commentDefault(s, table, f);
                tx.commit();
                break;
            }
            case K::DropTable:
                if (!tableExists(s, t_.schema, st.table))
                    throw jetError(err::kJetTableNotFound, st.table);
                s.exec("DROP TABLE " + qualified(t_.schema, st.table), {}, err::kJetSyntaxDrop);
                break;
            case K::CreateIndex:
                PgTableDef(t_, st.table).appendIndex(st.index);
                break;
            case K::DropIndex:
                s.exec(
                    "DROP INDEX " + quoteId(t_.schema) + "." + indexName(st.table, st.index.name),
                    {}, err::kJetSyntaxDrop);
                break;
            case K::AlterColumn:
                s.exec("ALTER TABLE " + qualified(t_.schema, st.table) + " ALTER COLUMN " +
                           pgName(st.fields[0].name) + " TYPE " + pgColumnType(st.fields[0]),
                       {}, err::kJetSyntaxAlterTable);
                break;
            case K::AddColumn:
                PgTableDef(t_, st.table).appendField(st.fields[0]);
                break;
            case K::DropColumn:
                PgTableDef(t_, st.table).deleteField(st.column);
                break;
        }
        if (st.kind != K::Action && st.kind != K::SelectInto) t_.ctx->columns.clear();
        affected_ = affected;
    }

    int32_t recordsAffected() const override { return affected_; }

    std::unique_ptr<Recordset> openRecordset(TextView source, int32_t type, int32_t) override {
        t_.check();
        return openPgRecordset(t_, source, type);
    }

    // The process has one connection, so the transaction spans the work of
    // every database object on it (as a DAO workspace's does).
    void beginTrans() override {
        t_.check();
        session().beginWork(this);
    }
    void commitTrans() override {
        t_.check();
        session().commitWork();
    }
    void rollback() override {
        t_.check();
        session().rollbackWork();
    }

    void close() override {
        if (*t_.open) endOwnWork();
        *t_.open = false;
    }

  private:
    PgSession& session() const { return t_.ctx->session; }

    // What this database began and did not commit is rolled back when it closes.
    void endOwnWork() noexcept {
        if (session().workOwner() != this) return;
        try {
            session().rollbackWork();
        } catch (...) {
            // Closing never fails; the server drops what was not committed.
        }
    }

    // SELECT ... INTO T [IN 'path'] FROM ...: the rows go into T of the
    // server database of path (this one without IN), made first with the
    // query's columns when it lacks it; all in one transaction.
    int32_t selectInto(const JetStatement& st) {
        PgSession& s = session();
        const std::string target = st.inPath.empty()          ? t_.schema
                                   : isCentralPath(st.inPath) ? std::string(kCentralSchema)
                                                              : serverSchemaOf(st.inPath);
        const std::string query = PgEmitter().statement(st);
        PgTransaction tx(s);
        const bool made = tableExists(s, target, st.table);
        PGconn* c = s.conn();
        PgResult prepared(PQprepare(c, "", query.c_str(), 0, nullptr));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            s.fail(prepared.get(), st.syntaxNumber);
        PgResult described(PQdescribePrepared(c, ""));
        if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            s.fail(described.get(), st.syntaxNumber);
        std::string names, cols;
        for (int i = 0; i < PQnfields(described.get()); ++i) {
            std::string n = PQfname(described.get(), i);
            if (n == "?column?") n = "expr" + std::to_string(i);
            names += (i ? ", " : "") + quoteId(n);
            if (made) continue;
            PgResult t = s.exec("SELECT format_type($1, $2)",
                                {Variant(static_cast<int32_t>(PQftype(described.get(), i))),
                                 Variant(static_cast<int32_t>(PQfmod(described.get(), i)))});
            std::string type = PQgetvalue(t.get(), 0, 0);
            const Oid oid = PQftype(described.get(), i);
            if (oid == pgtype::kText || oid == pgtype::kVarchar || oid == pgtype::kBpchar)
                type += std::string(" COLLATE ") + kPgNoCaseCollation;
            cols += (i ? ", " : "") + quoteId(n) + " " + type;
        }
        if (!made) {
            ensureSchema(s, target, st.inPath.empty() ? TextView(name_) : TextView(st.inPath));
            s.exec("CREATE TABLE " + qualified(target, st.table) + " (" + cols + ")");
        }
        PgResult r =
            s.exec("INSERT INTO " + qualified(target, st.table) + " (" + names + ") " + query,
                   st.params, st.syntaxNumber);
        tx.commit();
        t_.ctx->columns.clear();
        return std::atoi(PQcmdTuples(r.get()));
    }

    PgTarget t_;
    Text name_;
    bool central_;
    int32_t affected_ = 0;
};

class ServerEngine : public Engine {
  public:
    ServerEngine(PgSettings settings, FileSystem& fs)
        : ctx_(std::make_shared<PgContext>(std::move(settings))),
          fs_(fs),
          local_(makeSqliteEngine(fs)) {}

    std::shared_ptr<Database> openDatabase(TextView path, bool exclusive, const Variant& readOnly,
                                           const Variant& connect) override {
        if (path.empty()) throw jetError(err::kJetFileNotFound, path);
        const bool central = isCentralPath(path);
        if (!central && onDisk(path))
            return local_->openDatabase(path, exclusive, readOnly, connect);
        // The server's own login stands in for the file password; the open
        // reaches the server, so that a server that is not there fails here.
        ctx_->session.conn();
        return std::make_shared<PgDatabase>(ctx_, Text(path), central);
    }

    std::shared_ptr<Database> createDatabase(TextView path, TextView) override {
        if (path.empty()) throw jetError(err::kJetFileNotFound, path);
        PgSession& s = ctx_->session;
        const std::string schema = isCentralPath(path) ? kCentralSchema : serverSchemaOf(path);
        PgTransaction tx(s);
        ensureSchema(s, schema, path);
        if (tableCount(s, schema) > 0) throw jetError(err::kJetDatabaseExists, path);
        tx.commit();
        return std::make_shared<PgDatabase>(ctx_, Text(path), isCentralPath(path));
    }

    void idle(int32_t) override {}

    bool copyStructure(TextView fromName, TextView toName) override {
        PgSession& s = ctx_->session;
        const std::string from = serverSchemaOf(fromName), to = serverSchemaOf(toName);
        if (from == to) return false;
        PgTransaction tx(s);
        lockSchema(s, to);
        const std::vector<Text> tables = tablesOf(s, from);
        if (tables.empty()) return false;
        // Only a temporary object is replaced; a database of the suite never.
        PgResult kind = s.exec("SELECT temporary FROM kv_server.adr_objects WHERE schema_name = $1",
                               {Variant(fromUtf8(to))});
        if (PQntuples(kind.get()) > 0 && !pgValue(kind.get(), 0, 0).toBool()) return false;
        if (PQntuples(kind.get()) == 0 && tableCount(s, to) > 0) return false;
        s.exec("SET LOCAL client_min_messages = warning");
        s.exec("DROP SCHEMA IF EXISTS " + quoteId(to) + " CASCADE");
        s.exec("DELETE FROM kv_server.adr_objects WHERE schema_name = $1", {Variant(fromUtf8(to))});
        ensureSchema(s, to, toName, /*temporary=*/true);
        for (const Text& t : tables) {
            s.exec("CREATE TABLE " + qualified(to, t) + " (LIKE " + qualified(from, t) +
                   " INCLUDING ALL)");
            s.exec("INSERT INTO " + qualified(to, t) + " OVERRIDING SYSTEM VALUE SELECT * FROM " +
                   qualified(from, t));
        }
        tx.commit();
        ctx_->columns.clear();
        return true;
    }

    void removeTemporaryObject(TextView path) override {
        PgSession& s = ctx_->session;
        const std::string schema = serverSchemaOf(path);
        PgTransaction tx(s);
        lockSchema(s, schema);
        PgResult r = s.exec(
            "DELETE FROM kv_server.adr_objects WHERE schema_name = $1 AND temporary RETURNING 1",
            {Variant(fromUtf8(schema))});
        if (PQntuples(r.get()) == 0) return;
        s.exec("SET LOCAL client_min_messages = warning");
        s.exec("DROP SCHEMA IF EXISTS " + quoteId(schema) + " CASCADE");
        tx.commit();
        ctx_->columns.clear();
    }

  private:
    bool onDisk(TextView path) {
        std::error_code ec;
        bool there = false;
        try {
            there = std::filesystem::is_regular_file(fs_.hostPath(path), ec);
        } catch (...) {
        }
        return there;
    }

    std::shared_ptr<PgContext> ctx_;
    FileSystem& fs_;
    std::shared_ptr<Engine> local_;
};

}  // namespace

std::string pgQualified(const std::string& schema, TextView table) {
    return quoteId(schema) + "." + pgName(table);
}

void PgTarget::check() const {
    if (!*open) throw jetError(err::kJetObjectClosed);
}

bool isCentralPath(TextView path) {
    const Text name = upper(fileNameOf(path));
    return name == u"DUMMY.KV3DB" || name == u"ADRESSEN.KV3DB" || name == u"PROJEKT.KV3DB" ||
           name == u"USER.KV3DB";
}

std::string serverSchemaOf(TextView path) {
    if (sodium_init() < 0) throw Error(err::kOutOfMemory, u"libsodium cannot start");
    const std::string key = toUtf8(upper(baseNameOf(path)));
    unsigned char hash[12];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    std::string out = "kv_f_";
    char hex[3];
    for (unsigned char b : hash) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

std::shared_ptr<Engine> makeServerEngine(PgSettings settings, FileSystem& fs) {
    return std::make_shared<ServerEngine>(std::move(settings), fs);
}

}  // namespace adr::dao
