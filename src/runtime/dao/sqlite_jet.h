#pragma once
// What every connection to a .KV3DB file needs so that SQLite compares text
// as Jet does: the JETNOCASE collation (letter case ignored, umlauts
// included) that text columns are declared with, a LIKE with Jet's wildcards
// (* ? # [...], and % _ as well) and a few Jet functions. A plain SQLite
// connection on such a file (a benchmark baseline, a tool) calls this too.

#include <cstddef>

struct sqlite3;

namespace adr::dao {

inline constexpr const char* kNoCaseCollation = "JETNOCASE";

// Returns SQLITE_OK or the SQLite error code.
int registerJetExtensions(sqlite3* db);

// Jet's LIKE on UTF-16 text, without regard to letter case.
bool jetLike(const char16_t* pattern, size_t plen, const char16_t* text, size_t tlen);

}  // namespace adr::dao
