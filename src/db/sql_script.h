#pragma once
// Scripts of Jet SQL statements, as the repository keeps the structure files
// and the test databases: statements end with ";", lines that begin with
// "--" are comments.

#include <vector>

#include "runtime/dao/dao.h"
#include "text/text.h"

namespace adr {

// The statements in order, each without its ";". A ";" or "--" inside a
// quoted text or a bracketed name belongs to it.
std::vector<Text> splitSqlScript(TextView script);

// Runs every statement of the script on db; the first failure is thrown with
// the statement's number added to its description.
void runSqlScript(dao::Database& db, TextView script);

}  // namespace adr
