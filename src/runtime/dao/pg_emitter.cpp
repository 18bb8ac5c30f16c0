#include "runtime/dao/pg_emitter.h"

#include <cstdio>

#include "runtime/dao/pg_session.h"
#include "runtime/dao/sqlite_util.h"
#include "text/convert.h"
#include "text/date.h"
#include "text/strings.h"

namespace adr::dao {

namespace {

const char* operatorText(JetOperator op) {
    switch (op) {
        case JetOperator::Equal:
            return "=";
        case JetOperator::NotEqual:
            return "<>";
        case JetOperator::Less:
            return "<";
        case JetOperator::LessEqual:
            return "<=";
        case JetOperator::Greater:
            return ">";
        case JetOperator::GreaterEqual:
            return ">=";
        case JetOperator::Plus:
            return "+";
        case JetOperator::Minus:
            return "-";
        case JetOperator::Star:
            return "*";
        case JetOperator::Divide:
            return "/";
        case JetOperator::Modulo:
            return "%";
        case JetOperator::Concat:
            return "||";
        case JetOperator::Member:
            return ".";
        case JetOperator::Comma:
            return ",";
        case JetOperator::Open:
            return "(";
        case JetOperator::Close:
            return ")";
    }
    return "";
}

const char* functionText(JetFunction f) {
    switch (f) {
        case JetFunction::Like:
            return "kv_server.jet_like";
        case JetFunction::UCase:
            return "upper";
        case JetFunction::LCase:
            return "lower";
        case JetFunction::Len:
            return "length";
        case JetFunction::Now:
            return "kv_server.jet_now";
        case JetFunction::Date:
            return "kv_server.jet_date";
        case JetFunction::Nz:
            return "coalesce";
        case JetFunction::Count:
            return "count";
        case JetFunction::Sum:
            return "sum";
        case JetFunction::Avg:
            return "avg";
        case JetFunction::Min:
            return "min";
        case JetFunction::Max:
            return "max";
    }
    return "";
}

std::string keywordText(const Text& word) {
    const Text up = upper(word);
    if (up == u"LIKE") return "OPERATOR(kv_server.~~~)";
    if (up == u"DISTINCTROW") return "DISTINCT";
    return toUtf8(word);
}

std::string collated(std::string s) {
    return s + " COLLATE " + kPgNoCaseCollation;
}

}  // namespace

std::string PgEmitter::expression(const std::vector<JetPiece>& pieces, size_t from) const {
    using K = JetPiece::Kind;
    std::string out;
    for (size_t i = from; i < pieces.size(); ++i) {
        const JetPiece& p = pieces[i];
        if (!out.empty()) out += ' ';
        switch (p.kind) {
            case K::Keyword:
                out += keywordText(p.text);
                break;
            case K::Name:
                out += pgName(p.text);
                break;
            case K::Function:
                out += functionText(p.function);
                break;
            case K::Operator:
                out += operatorText(p.op);
                break;
            case K::Parameter: {
                std::string s = "$" + std::to_string(p.param + 1);
                out += p.literal == JetLiteral::Text ? collated(s) : s;
                break;
            }
            case K::Value:
                out += p.literal == JetLiteral::Text && !p.ordering ? collated(literal(p))
                                                                    : literal(p);
                break;
        }
    }
    return out;
}

std::string PgEmitter::statement(const JetStatement& st) const {
    using K = JetStatement::Kind;
    switch (st.kind) {
        case K::Select:
        case K::SelectInto:
            return expression(st.pieces) + (st.top.empty() ? "" : " LIMIT " + toUtf8(st.top));
        case K::Action:
            return expression(st.pieces);
        default:
            return std::string();
    }
}

std::string PgEmitter::statementWithRowAddress(const JetStatement& st) const {
    if (st.kind != JetStatement::Kind::Select || st.alias.empty()) return std::string();
    const std::string a = pgName(st.alias);
    return "SELECT " + a + ".ctid::text || ':' || " + a + ".xmin::text AS \"__adr_rowid\" , " +
           expression(st.pieces, 1);
}

std::string PgEmitter::literal(const JetPiece& p) const {
    switch (p.literal) {
        case JetLiteral::Text:
            return quoteLiteral(p.value.text());
        case JetLiteral::Number:
            return toUtf8(p.text);
        case JetLiteral::Date: {
            const DateParts d = splitDate(p.value.toNumber());
            char buf[64];
            std::snprintf(buf, sizeof buf, "TIMESTAMP '%04d-%02d-%02d %02d:%02d:%02d'", d.year,
                          d.month, d.day, d.hour, d.minute, d.second);
            return buf;
        }
        case JetLiteral::Boolean:
            return p.value.toBool() ? "true" : "false";
        case JetLiteral::Null:
            return "NULL";
    }
    return std::string();
}

std::string pgColumnType(const FieldDef& f) {
    switch (f.type) {
        case type::kBoolean:
            return "boolean";
        case type::kByte:
        case type::kInteger:
            return "smallint";
        case type::kLong:
            return (f.attributes & fieldattr::kAutoIncrement)
                       ? "integer GENERATED BY DEFAULT AS IDENTITY"
                       : "integer";
        case type::kCurrency:
            return "numeric(19,4)";
        case type::kSingle:
            return "real";
        case type::kDouble:
            return "double precision";
        case type::kDate:
            return "timestamp(0)";
        case type::kBinary:
        case type::kLongBinary:
            return "bytea";
        case type::kMemo:
            return collated("text");
        case type::kGuid:
            return "uuid";
        default:
            return collated("varchar(" + std::to_string(f.size > 0 ? f.size : 255) + ")");
    }
}

}  // namespace adr::dao
