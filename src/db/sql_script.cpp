/*
 * Splits a Jet SQL script into statements and runs them in order. splitSqlScript walks the text
 * once, tracking whether it is inside a quoted text or bracketed name and whether it stands at a
 * line's start, so comments and leading blanks are dropped only outside quotes. runSqlScript
 * executes each statement and adds its position, counted from 1, to any Error it throws.
 */
#include "db/sql_script.h"

#include "text/error.h"
#include "text/number.h"

namespace adr {
namespace {

Text stripped(const Text& s) {
    const auto blank = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

std::vector<Text> splitSqlScript(TextView script) {
    std::vector<Text> out;
    Text current;
    // Holds the character that ends the quoted part; 0 outside one.
    char16_t quote = 0;  // ' " or ] while inside
    bool lineStart = true;
    for (size_t i = 0; i < script.size(); ++i) {
        const char16_t c = script[i];
        // Leading blanks are skipped without clearing lineStart, so an indented "--" is a comment
        // too; the skip stops on the newline, which the loop's step passes over, so the next line
        // also counts as a line start.
        if (!quote && lineStart && c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            while (i < script.size() && script[i] != u'\n') ++i;
            continue;
        }
        if (!quote && (c == u' ' || c == u'\t' || c == u'\r') && lineStart) continue;
        lineStart = c == u'\n' && !quote;
        if (quote) {
            current += c;
            // In 'it''s' the first doubled quote closes the text and the second opens it again, so
            // the pair stays inside the statement.
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u';') {
            // Empty statements, as between ";;", are dropped.
            if (!stripped(current).empty()) out.push_back(stripped(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!stripped(current).empty()) out.push_back(stripped(current));
    return out;
}

void runSqlScript(dao::Database& db, TextView script) {
    const auto statements = splitSqlScript(script);
    for (size_t i = 0; i < statements.size(); ++i) {
        try {
            db.execute(statements[i]);
        } catch (const Error& e) {
            throw Error(e.number(), e.description() + u" (statement " +
                                        intToText(static_cast<int64_t>(i) + 1) + u")");
        }
    }
}

}  // namespace adr
