#include "runtime/dao/jet_sql.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

#include "runtime/dao/jet_errors.h"
#include "runtime/dao/jet_schema.h"
#include "runtime/dao/sqlite_jet.h"
#include "runtime/dao/sqlite_util.h"
#include "text/convert.h"
#include "text/date.h"
#include "text/number.h"
#include "text/strings.h"
#include "text/variant.h"

namespace adr::dao {

namespace {

using Tokens = std::vector<JetToken>;

bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFEFF);
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0 || c == u'\f' ||
           c == u'\v';
}

bool isWord(const JetToken& t, const char16_t* w) {
    return t.kind == JetToken::Word && equalsNoCase(t.text, w);
}
bool isSym(const JetToken& t, const char16_t* s) {
    return t.kind == JetToken::Symbol && t.text == s;
}

[[noreturn]] void syntax(int32_t number, TextView detail = {}) {
    throw jetError(number, detail);
}

// Names that SQL reads as words of its own, never as a column.
bool isKeyword(const Text& w) {
    // SQL's words are short and plain ASCII; anything else is a name.
    char buf[24];
    if (w.size() >= sizeof buf) return false;
    for (size_t i = 0; i < w.size(); ++i) {
        const char16_t c = w[i];
        if (c >= 0x80) return false;
        buf[i] = static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    return sqlite3_keyword_check(buf, static_cast<int>(w.size())) != 0;
}

std::string quoteString(TextView s) {
    std::string out = "'";
    for (char c : toUtf8(s)) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string formatDouble(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Splits at top-level commas, from..to exclusive.
std::vector<std::pair<size_t, size_t>> splitCommas(const Tokens& t, size_t from, size_t to) {
    std::vector<std::pair<size_t, size_t>> parts;
    int depth = 0;
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
        if (isSym(t[i], u"(")) ++depth;
        if (isSym(t[i], u")")) --depth;
        if (depth == 0 && isSym(t[i], u",")) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
    }
    parts.emplace_back(start, to);
    return parts;
}

size_t closingParen(const Tokens& t, size_t open, int32_t err) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (isSym(t[i], u"(")) ++depth;
        if (isSym(t[i], u")") && --depth == 0) return i;
    }
    syntax(err);
}

bool isNameToken(const JetToken& t) {
    return t.kind == JetToken::Word || t.kind == JetToken::Name;
}

Text nameAt(const Tokens& t, size_t i, int32_t err) {
    if (i >= t.size() || !isNameToken(t[i]) || t[i].text.empty()) syntax(err);
    return t[i].text;
}

// Whether t ends an operand, so that a word after it is an operator.
bool endsOperand(const JetToken& t) {
    switch (t.kind) {
        case JetToken::Word:
            if (isWord(t, u"TRUE") || isWord(t, u"FALSE") || isWord(t, u"NULL") ||
                isWord(t, u"END"))
                return true;
            return !isWord(t, u"MOD") && !isWord(t, u"DISTINCTROW") && !isKeyword(t.text);
        case JetToken::Symbol:
            return t.text == u")";
        default:
            return true;
    }
}

// Whether the name at t[i] calls a function: it is followed by "(" and is
// none of the statement's own words that take a parenthesis (IN (...),
// VALUES (...)), not the table of INSERT INTO T (...) and not the LIKE
// operator after its operand. Bracketed names count: SQLite calls "x"(...).
bool isCall(const Tokens& t, size_t i) {
    if (i + 1 >= t.size() || !isSym(t[i + 1], u"(") || !isNameToken(t[i])) return false;
    if (i > 0 && isWord(t[i - 1], u"INTO")) return false;
    if (t[i].kind == JetToken::Name) return true;
    if (isWord(t[i], u"LIKE")) {
        size_t j = i;
        if (j > 0 && isWord(t[j - 1], u"NOT")) --j;
        return j == 0 || !endsOperand(t[j - 1]);
    }
    static constexpr const char16_t* kParenWords[] = {
        u"IN",          u"VALUES", u"EXISTS", u"AND",  u"OR",   u"NOT",     u"WHERE",
        u"ON",          u"SELECT", u"FROM",   u"JOIN", u"SET",  u"BY",      u"HAVING",
        u"IS",          u"CASE",   u"WHEN",   u"THEN", u"ELSE", u"BETWEEN", u"DISTINCT",
        u"DISTINCTROW", u"MOD",    u"UNION",  u"ALL"};
    for (auto w : kParenWords)
        if (isWord(t[i], w)) return false;
    return true;
}

// Refuses the call at t[i] unless it is one of the Jet functions the library
// provides, with a number of arguments it takes. Returns what it calls.
JetCall checkCall(const Tokens& t, size_t i) {
    int args = 0, depth = 0;
    bool closed = false;
    for (size_t j = i + 2; j < t.size(); ++j) {
        if (depth == 0 && isSym(t[j], u")")) {
            closed = true;
            break;
        }
        if (depth == 0 && (args == 0 || isSym(t[j], u","))) ++args;
        if (isSym(t[j], u"(")) ++depth;
        if (isSym(t[j], u")")) --depth;
    }
    const JetCall call = jetCall(t[i].text, args);
    if (call == JetCall::Undefined) throw jetError(jet::kUndefinedFunction, t[i].text);
    // Unbalanced parentheses are left to the statement's own syntax error.
    if (call == JetCall::WrongArguments && closed) syntax(jet::kSyntaxExpression, t[i].text);
    return call;
}

// Jet DDL gives text and binary columns without a size 255 characters or bytes.
int32_t defaultSize(int32_t type) {
    return type == type::kText || type == type::kBinary ? 255 : typeSize(type);
}

// Reads a Jet DDL type at t[i]; i moves past it.
FieldDef readType(const Tokens& t, size_t& i, int32_t err) {
    if (i >= t.size() || t[i].kind != JetToken::Word) syntax(err);
    const Text w = upper(t[i].text);
    ++i;
    FieldDef f;
    struct Entry {
        const char16_t* name;
        int32_t type;
        int32_t attr;
    };
    static constexpr Entry kTypes[] = {
        {u"COUNTER", type::kLong, fieldattr::kAutoIncrement},
        {u"AUTOINCREMENT", type::kLong, fieldattr::kAutoIncrement},
        {u"IDENTITY", type::kLong, fieldattr::kAutoIncrement},
        {u"LONG", type::kLong, 0},
        {u"INT", type::kLong, 0},
        {u"INTEGER", type::kLong, 0},
        {u"INTEGER4", type::kLong, 0},
        {u"SHORT", type::kInteger, 0},
        {u"SMALLINT", type::kInteger, 0},
        {u"INTEGER2", type::kInteger, 0},
        {u"BYTE", type::kByte, 0},
        {u"TINYINT", type::kByte, 0},
        {u"INTEGER1", type::kByte, 0},
        {u"TEXT", type::kText, 0},
        {u"VARCHAR", type::kText, 0},
        {u"CHAR", type::kText, 0},
        {u"CHARACTER", type::kText, 0},
        {u"STRING", type::kText, 0},
        {u"ALPHANUMERIC", type::kText, 0},
        {u"NVARCHAR", type::kText, 0},
        {u"NCHAR", type::kText, 0},
        {u"MEMO", type::kMemo, 0},
        {u"LONGTEXT", type::kMemo, 0},
        {u"NOTE", type::kMemo, 0},
        {u"NTEXT", type::kMemo, 0},
        {u"YESNO", type::kBoolean, 0},
        {u"BIT", type::kBoolean, 0},
        {u"LOGICAL", type::kBoolean, 0},
        {u"BOOLEAN", type::kBoolean, 0},
        {u"DATETIME", type::kDate, 0},
        {u"DATE", type::kDate, 0},
        {u"TIME", type::kDate, 0},
        {u"TIMESTAMP", type::kDate, 0},
        {u"DOUBLE", type::kDouble, 0},
        {u"FLOAT", type::kDouble, 0},
        {u"FLOAT8", type::kDouble, 0},
        {u"NUMBER", type::kDouble, 0},
        {u"NUMERIC", type::kDouble, 0},
        {u"DECIMAL", type::kDouble, 0},
        {u"REAL", type::kSingle, 0},
        {u"SINGLE", type::kSingle, 0},
        {u"FLOAT4", type::kSingle, 0},
        {u"CURRENCY", type::kCurrency, 0},
        {u"MONEY", type::kCurrency, 0},
        {u"BINARY", type::kBinary, 0},
        {u"VARBINARY", type::kBinary, 0},
        {u"LONGBINARY", type::kLongBinary, 0},
        {u"OLEOBJECT", type::kLongBinary, 0},
        {u"IMAGE", type::kLongBinary, 0},
        {u"GENERAL", type::kLongBinary, 0},
        {u"GUID", type::kGuid, 0},
        {u"UNIQUEIDENTIFIER", type::kGuid, 0},
    };
    bool found = false;
    for (const auto& e : kTypes) {
        if (w == e.name) {
            f.type = e.type;
            f.attributes = e.attr;
            found = true;
            break;
        }
    }
    if (!found) syntax(err, t[i - 1].text);
    f.size = defaultSize(f.type);
    // "DOUBLE PRECISION", "CHARACTER VARYING"
    if (i < t.size() && (isWord(t[i], u"PRECISION") || isWord(t[i], u"VARYING"))) ++i;
    if (i < t.size() && isSym(t[i], u"(")) {
        const size_t close = closingParen(t, i, err);
        if (close < i + 2 || t[i + 1].kind != JetToken::Number) syntax(err);
        const double n = val(t[i + 1].text);
        if (f.type == type::kText || f.type == type::kBinary) {
            if (n < 1 || n > 255 || n != std::floor(n)) syntax(err, t[i + 1].text);
            f.size = static_cast<int32_t>(n);
        }
        i = close + 1;
    }
    // Text made by DDL takes empty strings, as Jet's SQL-92 DDL makes it.
    f.allowZeroLength = f.type == type::kText || f.type == type::kMemo;
    if (f.type == type::kText || f.type == type::kMemo || f.type == type::kBinary ||
        f.type == type::kLongBinary)
        f.attributes |= fieldattr::kVariable;
    else
        f.attributes |= fieldattr::kFixed;
    return f;
}

// Column list "(a, b DESC)" into "a;-b".
Text readColumnList(const Tokens& t, size_t& i, int32_t err) {
    if (i >= t.size() || !isSym(t[i], u"(")) syntax(err);
    const size_t close = closingParen(t, i, err);
    Text out;
    for (auto [a, b] : splitCommas(t, i + 1, close)) {
        if (b <= a) syntax(err);
        Text name = nameAt(t, a, err);
        bool desc = false;
        if (b == a + 2 && isWord(t[a + 1], u"DESC"))
            desc = true;
        else if (b == a + 2 && isWord(t[a + 1], u"ASC"))
            desc = false;
        else if (b != a + 1)
            syntax(err);
        if (!out.empty()) out += u';';
        out += (desc ? u"-" : u"") + name;
    }
    i = close + 1;
    return out;
}

Text literalText(const JetToken& tok) {
    switch (tok.kind) {
        case JetToken::String:
            return u"\"" + replace(tok.text, u"\"", u"\"\"") + u"\"";
        case JetToken::Date:
            return u"#" + tok.text + u"#";
        default:
            return tok.text;
    }
}

// Column modifiers after the type: NOT NULL, PRIMARY KEY, UNIQUE, DEFAULT x, ...
void readModifiers(const Tokens& t, size_t i, size_t end, FieldDef& f, std::vector<IndexDef>& ix,
                   int32_t err) {
    while (i < end) {
        if (isWord(t[i], u"NOT") && i + 1 < end && isWord(t[i + 1], u"NULL")) {
            f.required = true;
            i += 2;
        } else if (isWord(t[i], u"NULL")) {
            ++i;
        } else if (isWord(t[i], u"CONSTRAINT")) {
            nameAt(t, i + 1, err);
            i += 2;
        } else if (isWord(t[i], u"PRIMARY") && i + 1 < end && isWord(t[i + 1], u"KEY")) {
            ix.push_back(IndexDef{u"PrimaryKey", f.name, true, true, false});
            f.required = true;
            i += 2;
        } else if (isWord(t[i], u"UNIQUE")) {
            ix.push_back(IndexDef{f.name, f.name, false, true, false});
            ++i;
        } else if (isWord(t[i], u"DEFAULT") && i + 1 < end) {
            size_t j = i + 1;
            if (isCall(t, j)) checkCall(t, j);
            Text expr;
            if (isSym(t[j], u"-") && j + 1 < end && t[j + 1].kind == JetToken::Number) {
                expr = u"-" + t[j + 1].text;
                j += 2;
            } else if (t[j].kind == JetToken::String || t[j].kind == JetToken::Number ||
                       t[j].kind == JetToken::Date || t[j].kind == JetToken::Word) {
                expr = literalText(t[j]);
                ++j;
            } else {
                syntax(err);
            }
            f.defaultValue = expr;
            i = j;
        } else if (isWord(t[i], u"WITH") && i + 1 < end &&
                   (isWord(t[i + 1], u"COMPRESSION") || isWord(t[i + 1], u"COMP"))) {
            i += 2;
        } else {
            syntax(err, t[i].text);
        }
    }
}

void readCreateTable(const Tokens& t, JetStatement& st) {
    const int32_t err = jet::kSyntaxCreateTable;
    st.kind = JetStatement::Kind::CreateTable;
    st.syntaxNumber = err;
    st.table = nameAt(t, 2, err);
    if (t.size() < 5 || !isSym(t[3], u"(")) syntax(err);
    const size_t close = closingParen(t, 3, err);
    if (close + 1 != t.size()) syntax(err);
    for (auto [a, b] : splitCommas(t, 4, close)) {
        if (b <= a) syntax(err);
        size_t i = a;
        if (isWord(t[i], u"CONSTRAINT")) {
            const Text cname = nameAt(t, i + 1, err);
            i += 2;
            IndexDef ix;
            ix.name = cname;
            if (i + 1 < b && isWord(t[i], u"PRIMARY") && isWord(t[i + 1], u"KEY")) {
                ix.primary = ix.unique = true;
                i += 2;
            } else if (i < b && isWord(t[i], u"UNIQUE")) {
                ix.unique = true;
                ++i;
            } else {
                syntax(err);
            }
            ix.fields = readColumnList(t, i, err);
            if (i != b) syntax(err);
            st.indexes.push_back(ix);
            continue;
        }
        if (isWord(t[i], u"PRIMARY") && i + 1 < b && isWord(t[i + 1], u"KEY")) {
            i += 2;
            IndexDef ix{u"PrimaryKey", readColumnList(t, i, err), true, true, false};
            if (i != b) syntax(err);
            st.indexes.push_back(ix);
            continue;
        }
        const Text name = nameAt(t, i, err);
        ++i;
        FieldDef f = readType(t, i, err);
        f.name = name;
        readModifiers(t, i, b, f, st.indexes, err);
        st.fields.push_back(f);
    }
    if (st.fields.empty()) syntax(err);
}

void readCreateIndex(const Tokens& t, JetStatement& st) {
    const int32_t err = jet::kSyntaxCreateTable;
    st.kind = JetStatement::Kind::CreateIndex;
    st.syntaxNumber = err;
    size_t i = 1;
    if (isWord(t[i], u"UNIQUE")) {
        st.index.unique = true;
        ++i;
    }
    if (i >= t.size() || !isWord(t[i], u"INDEX")) syntax(err);
    st.index.name = nameAt(t, i + 1, err);
    if (i + 2 >= t.size() || !isWord(t[i + 2], u"ON")) syntax(err);
    st.table = nameAt(t, i + 3, err);
    i += 4;
    st.index.fields = readColumnList(t, i, err);
    if (i < t.size() && isWord(t[i], u"WITH")) {
        ++i;
        while (i < t.size()) {
            if (isWord(t[i], u"PRIMARY")) {
                st.index.primary = st.index.unique = true;
                ++i;
            } else if (isWord(t[i], u"DISALLOW") && i + 1 < t.size() && isWord(t[i + 1], u"NULL")) {
                i += 2;
            } else if (isWord(t[i], u"IGNORE") && i + 1 < t.size() && isWord(t[i + 1], u"NULL")) {
                st.index.ignoreNulls = true;
                i += 2;
            } else {
                syntax(err);
            }
        }
    }
    if (i != t.size()) syntax(err);
}

void readAlter(const Tokens& t, JetStatement& st) {
    const int32_t err = jet::kSyntaxAlterTable;
    st.syntaxNumber = err;
    if (t.size() < 4 || !isWord(t[1], u"TABLE")) syntax(err);
    st.table = nameAt(t, 2, err);
    size_t i = 4;
    const bool alter = isWord(t[3], u"ALTER"), add = isWord(t[3], u"ADD"),
               drop = isWord(t[3], u"DROP");
    if (!alter && !add && !drop) syntax(err);
    if (i < t.size() && isWord(t[i], u"COLUMN")) ++i;
    const Text col = nameAt(t, i, err);
    ++i;
    if (drop) {
        if (i != t.size()) syntax(err);
        st.kind = JetStatement::Kind::DropColumn;
        st.column = col;
        return;
    }
    FieldDef f = readType(t, i, err);
    f.name = col;
    std::vector<IndexDef> ix;
    readModifiers(t, i, t.size(), f, ix, err);
    if (!ix.empty()) syntax(err);
    st.kind = alter ? JetStatement::Kind::AlterColumn : JetStatement::Kind::AddColumn;
    st.fields.push_back(f);
}

void readDrop(const Tokens& t, JetStatement& st) {
    const int32_t err = jet::kSyntaxDrop;
    st.syntaxNumber = err;
    if (t.size() == 3 && isWord(t[1], u"TABLE")) {
        st.kind = JetStatement::Kind::DropTable;
        st.table = nameAt(t, 2, err);
        return;
    }
    if (t.size() == 5 && isWord(t[1], u"INDEX") && isWord(t[3], u"ON")) {
        st.kind = JetStatement::Kind::DropIndex;
        st.index.name = nameAt(t, 2, err);
        st.table = nameAt(t, 4, err);
        return;
    }
    syntax(err);
}

bool isAggregate(const Tokens& t, size_t i) {
    return isCall(t, i) && checkCall(t, i) == JetCall::Aggregate;
}

// The one table of "SELECT list FROM T [alias] [WHERE ...] [ORDER BY ...]".
void findSingleTable(const Tokens& t, size_t selectEnd, JetStatement& st) {
    int depth = 0;
    size_t from = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        if (isSym(t[i], u"(")) ++depth;
        if (isSym(t[i], u")")) --depth;
        if (depth != 0) continue;
        if (isWord(t[i], u"DISTINCT") || isWord(t[i], u"GROUP") || isWord(t[i], u"UNION") ||
            isWord(t[i], u"HAVING") || isWord(t[i], u"JOIN") || isWord(t[i], u"LIMIT"))
            return;
        if (from == 0 && isWord(t[i], u"FROM")) from = i;
        if (from == 0 && isAggregate(t, i)) return;
    }
    if (from == 0 || from + 1 >= t.size() || !isNameToken(t[from + 1])) return;
    Text alias = t[from + 1].text;
    size_t i = from + 2;
    if (i < t.size() && isWord(t[i], u"AS")) ++i;
    if (i < t.size() && isNameToken(t[i]) && !isWord(t[i], u"WHERE") && !isWord(t[i], u"ORDER")) {
        alias = t[i].text;
        ++i;
    }
    if (i < t.size() && !isWord(t[i], u"WHERE") && !isWord(t[i], u"ORDER")) return;
    st.table = t[from + 1].text;
    std::vector<Variant> rowidParams;  // the same values as the query's, in the same order
    st.sqlWithRowid = "SELECT " + quoteId(alias) + " . rowid AS \"__adr_rowid\" , " +
                      emitTokens(t, selectEnd, t.size(), &rowidParams);
}

void readSelect(Tokens t, JetStatement& st) {
    st.syntaxNumber = jet::kSyntaxExpression;
    // TOP n becomes LIMIT n at the end.
    std::string limit;
    size_t listStart = 1;
    if (t.size() > 1 && (isWord(t[1], u"DISTINCT") || isWord(t[1], u"DISTINCTROW"))) listStart = 2;
    if (t.size() > listStart + 1 && isWord(t[listStart], u"TOP") &&
        t[listStart + 1].kind == JetToken::Number) {
        limit = " LIMIT " + toUtf8(t[listStart + 1].text);
        t.erase(t.begin() + listStart, t.begin() + listStart + 2);
    }
    // INTO at the top level, before FROM: a make-table query.
    int depth = 0;
    size_t into = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        if (isSym(t[i], u"(")) ++depth;
        if (isSym(t[i], u")")) --depth;
        if (depth == 0 && isWord(t[i], u"FROM")) break;
        if (depth == 0 && isWord(t[i], u"INTO")) {
            into = i;
            break;
        }
    }
    if (into) {
        st.kind = JetStatement::Kind::SelectInto;
        st.syntaxNumber = jet::kSyntaxFrom;
        st.table = nameAt(t, into + 1, st.syntaxNumber);
        size_t i = into + 2;
        if (i < t.size() && isWord(t[i], u"IN")) {
            if (i + 1 >= t.size() || t[i + 1].kind != JetToken::String) syntax(st.syntaxNumber);
            st.inPath = t[i + 1].text;
            i += 2;
            // An optional connect text: IN 'path' 'connect' or [;pwd=...]
            if (i < t.size() && (t[i].kind == JetToken::String || t[i].kind == JetToken::Name)) ++i;
        }
        if (i >= t.size() || !isWord(t[i], u"FROM")) syntax(st.syntaxNumber);
        st.sql = emitTokens(t, 0, into, &st.params) + " " + emitTokens(t, i, t.size(), &st.params) +
                 limit;
        return;
    }
    st.kind = JetStatement::Kind::Select;
    st.sql = emitTokens(t, 0, t.size(), &st.params) + limit;
    if (limit.empty() && listStart == 1) findSingleTable(t, 1, st);
}

}  // namespace

std::vector<JetToken> tokenizeJet(TextView s, int32_t err) {
    Tokens out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char16_t c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (isLetter(c)) {
            size_t j = i + 1;
            while (j < n && (isLetter(s[j]) || isDigit(s[j]))) ++j;
            out.push_back({JetToken::Word, Text(s.substr(i, j - i))});
            i = j;
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            size_t j = i;
            while (j < n && isDigit(s[j])) ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && isDigit(s[j])) ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
                if (k < n && isDigit(s[k])) {
                    j = k;
                    while (j < n && isDigit(s[j])) ++j;
                }
            }
            if (j < n && isLetter(s[j])) syntax(err, s.substr(i, j + 1 - i));
            out.push_back({JetToken::Number, Text(s.substr(i, j - i))});
            i = j;
        } else if (c == u'\'' || c == u'"') {
            Text v;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n) syntax(err, s.substr(i));
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                v += s[j];
            }
            out.push_back({JetToken::String, v});
            i = j + 1;
        } else if (c == u'[') {
            const size_t j = s.find(u']', i + 1);
            if (j == TextView::npos || j == i + 1) syntax(err, s.substr(i));
            out.push_back({JetToken::Name, Text(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else if (c == u'#') {
            const size_t j = s.find(u'#', i + 1);
            if (j == TextView::npos) syntax(err, s.substr(i));
            out.push_back({JetToken::Date, Text(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else {
            static constexpr const char16_t* kTwo[] = {u"<>", u"<=", u">=", u"!=", u"||"};
            Text sym;
            for (auto two : kTwo)
                if (s.substr(i, 2) == two) sym = two;
            if (sym.empty()) {
                if (TextView(u"=<>(),.*+-/&!;%").find(c) == TextView::npos)
                    syntax(err, s.substr(i, 1));
                sym = Text(1, c);
            }
            out.push_back({JetToken::Symbol, sym});
            i += sym.size();
        }
    }
    return out;
}

double parseJetDate(TextView inside) {
    const Text s = trim(inside);
    DateParts p;
    size_t i = 0;
    auto number = [&](int& out) {
        if (i >= s.size() || !isDigit(s[i])) return false;
        int v = 0, digits = 0;
        while (i < s.size() && isDigit(s[i]) && digits < 5) {
            v = v * 10 + (s[i] - u'0');
            ++i;
            ++digits;
        }
        out = v;
        return true;
    };
    auto bad = [&]() -> double { syntax(jet::kSyntaxExpression, u"#" + Text(inside) + u"#"); };
    auto skipSpaces = [&] {
        while (i < s.size() && s[i] == u' ') ++i;
    };
    bool haveDate = false;
    int a = 0, b = 0, c = 0;
    const size_t save = i;
    if (number(a) && i < s.size() && (s[i] == u'/' || s[i] == u'-' || s[i] == u'.')) {
        const char16_t sep = s[i++];
        if (!number(b) || i >= s.size() || s[i] != sep) return bad();
        ++i;
        if (!number(c)) return bad();
        if (sep == u'-' && a > 31) {
            p.year = a;
            p.month = b;
            p.day = c;
        } else if (sep == u'.') {
            p.day = a;
            p.month = b;
            p.year = c;
        } else {
            p.month = a;
            p.day = b;
            p.year = c;
        }
        if (p.year < 30)
            p.year += 2000;
        else if (p.year < 100)
            p.year += 1900;
        haveDate = true;
        skipSpaces();
    } else {
        i = save;
    }
    if (i < s.size()) {
        int h = 0, m = 0, sec = 0;
        if (!number(h) || i >= s.size() || s[i] != u':') return bad();
        ++i;
        if (!number(m)) return bad();
        if (i < s.size() && s[i] == u':') {
            ++i;
            if (!number(sec)) return bad();
        }
        skipSpaces();
        if (i < s.size()) {
            const Text ampm = upper(s.substr(i));
            if (ampm == u"PM" && h < 12)
                h += 12;
            else if (ampm == u"AM" && h == 12)
                h = 0;
            else if (ampm != u"AM" && ampm != u"PM")
                return bad();
            i = s.size();
        }
        p.hour = h;
        p.minute = m;
        p.second = sec;
    } else if (!haveDate) {
        return bad();
    }
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.year < 100 || p.year > 9999 ||
        p.hour > 23 || p.minute > 59 || p.second > 59)
        return bad();
    return makeDate(p);
}

std::string emitTokens(const Tokens& t, size_t from, size_t to, std::vector<Variant>* params) {
    // A text value compares as Jet compares text wherever it stands, also
    // against an expression that has no collation of its own ("A & B = 'x'").
    const std::string textCollation = std::string(" COLLATE ") + kNoCaseCollation;
    std::string out;
    int depth = 0;
    int literalDepth = -1;  // ORDER BY / GROUP BY at this depth: literals stay in the text
    for (size_t i = from; i < to; ++i) {
        const JetToken& k = t[i];
        std::string piece;
        // Only Jet's functions are called, whatever else SQLite knows.
        const bool call = isCall(t, i);
        if (call) checkCall(t, i);
        // The library's own tables are nobody's business in SQL.
        if ((k.kind == JetToken::Word || k.kind == JetToken::Name) &&
            (startsWithNoCase(k.text, u"_adr_") || startsWithNoCase(k.text, u"sqlite_")))
            syntax(jet::kNoInputTable, k.text);
        if (isSym(k, u"(")) ++depth;
        if (isSym(k, u")") && --depth < literalDepth) literalDepth = -1;
        if (k.kind == JetToken::Word) {
            // "ORDER BY 2" names a column by position: never a parameter.
            if (isWord(k, u"ORDER") || isWord(k, u"GROUP"))
                literalDepth = depth;
            else if (depth == literalDepth && (isWord(k, u"HAVING") || isWord(k, u"LIMIT") ||
                                               isWord(k, u"UNION") || isWord(k, u"SELECT")))
                literalDepth = -1;
        }
        // Values travel as bound parameters: the statement text stays the same
        // from call to call (and is prepared once), whatever the values are.
        if (params && literalDepth < 0 &&
            (k.kind == JetToken::String || k.kind == JetToken::Number ||
             k.kind == JetToken::Date)) {
            Variant v;
            if (k.kind == JetToken::String) {
                v = Variant(k.text);
            } else if (k.kind == JetToken::Date) {
                v = Variant(parseJetDate(k.text));
            } else {
                const double d = val(k.text);
                const bool whole = k.text.find_first_of(u".eE") == Text::npos;
                if (auto n = toInt32(d); whole && n)
                    v = Variant(*n);
                else
                    v = Variant(d);
            }
            params->push_back(std::move(v));
            if (!out.empty()) out += ' ';
            out += '?';
            out += std::to_string(params->size());
            if (k.kind == JetToken::String) out += textCollation;
            continue;
        }
        switch (k.kind) {
            case JetToken::Word: {
                if (equalsNoCase(k.text, u"TRUE"))
                    piece = "-1";
                else if (equalsNoCase(k.text, u"FALSE"))
                    piece = "0";
                else if (equalsNoCase(k.text, u"MOD"))
                    piece = "%";
                else if (equalsNoCase(k.text, u"DISTINCTROW"))
                    piece = "DISTINCT";
                else if (call || isKeyword(k.text))
                    piece = toUtf8(k.text);
                else
                    piece = quoteId(k.text);
                break;
            }
            case JetToken::Name:
                piece = quoteId(k.text);
                break;
            case JetToken::String:
                piece = quoteString(k.text);
                if (literalDepth < 0) piece += textCollation;
                break;
            case JetToken::Number:
                piece = toUtf8(k.text);
                break;
            case JetToken::Date:
                piece = formatDouble(parseJetDate(k.text));
                break;
            case JetToken::Symbol:
                if (k.text == u"&")
                    piece = "||";
                else if (k.text == u"!")
                    piece = ".";
                else if (k.text == u";")
                    syntax(jet::kSyntaxExpression, u";");
                else
                    piece = toUtf8(k.text);
                break;
        }
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::string translateJetExpression(TextView expr) {
    const Tokens t = tokenizeJet(expr, jet::kSyntaxExpression);
    if (t.empty()) syntax(jet::kSyntaxExpression, expr);
    for (const auto& k : t)
        if (isWord(k, u"SELECT")) syntax(jet::kSyntaxExpression, expr);
    return emitTokens(t, 0, t.size());
}

JetStatement readJetSql(TextView sql) {
    size_t start = 0;
    while (start < sql.size() && isSpace(sql[start])) ++start;
    if (start < sql.size() && sql[start] == u'@') ++start;  // server-mode marker
    Tokens t = tokenizeJet(sql.substr(start), jet::kSyntaxExpression);
    while (!t.empty() && isSym(t.back(), u";")) t.pop_back();
    for (const auto& k : t)
        if (isSym(k, u";")) syntax(jet::kInvalidStatement);
    JetStatement st;
    if (t.empty() || t[0].kind != JetToken::Word) syntax(jet::kInvalidStatement);
    const Text first = upper(t[0].text);
    if (first == u"SELECT") {
        readSelect(std::move(t), st);
    } else if (first == u"INSERT" || first == u"UPDATE") {
        st.kind = JetStatement::Kind::Action;
        st.syntaxNumber = first == u"INSERT" ? jet::kSyntaxInsert : jet::kSyntaxUpdate;
        if (t.size() < 3) syntax(st.syntaxNumber);
        st.table =
            first == u"INSERT" ? nameAt(t, 2, st.syntaxNumber) : nameAt(t, 1, st.syntaxNumber);
        st.sql = emitTokens(t, 0, t.size(), &st.params);
    } else if (first == u"DELETE") {
        st.kind = JetStatement::Kind::Action;
        // Jet's "DELETE * FROM T" and "DELETE T.* FROM T" mean "DELETE FROM T".
        size_t from = 1;
        while (from < t.size() && !isWord(t[from], u"FROM")) ++from;
        if (from + 1 >= t.size()) syntax(jet::kSyntaxExpression);
        st.table = nameAt(t, from + 1, jet::kSyntaxExpression);
        st.sql = "DELETE " + emitTokens(t, from, t.size(), &st.params);
    } else if (first == u"CREATE" && t.size() > 1 && isWord(t[1], u"TABLE")) {
        readCreateTable(t, st);
    } else if (first == u"CREATE") {
        readCreateIndex(t, st);
    } else if (first == u"DROP") {
        readDrop(t, st);
    } else if (first == u"ALTER") {
        readAlter(t, st);
    } else {
        syntax(jet::kInvalidStatement);
    }
    return st;
}

std::string defaultLiteral(TextView jetExpr) {
    const Text e = trim(jetExpr);
    if (e.empty()) return std::string();
    Tokens t;
    if (!skip([&] { t = tokenizeJet(e, jet::kSyntaxExpression); })) {
        if (t.size() == 1) {
            const auto& k = t[0];
            if (k.kind == JetToken::String) return quoteString(k.text);
            if (k.kind == JetToken::Number) return toUtf8(k.text);
            if (k.kind == JetToken::Date) {
                double d = 0;
                if (!skip([&] { d = parseJetDate(k.text); })) return formatDouble(d);
            }
            if (isWord(k, u"TRUE") || isWord(k, u"YES") || isWord(k, u"ON")) return "-1";
            if (isWord(k, u"FALSE") || isWord(k, u"NO") || isWord(k, u"OFF")) return "0";
            if (isWord(k, u"NULL")) return "NULL";
        }
        if (t.size() == 2 && isSym(t[0], u"-") && t[1].kind == JetToken::Number)
            return "-" + toUtf8(t[1].text);
    }
    return std::string();
}

}  // namespace adr::dao
