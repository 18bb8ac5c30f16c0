#pragma once
// The server file store: in server mode the suite's document files are
// rows on the database server, either a set of rows in a fixed list of
// tables (bills of quantities, invoices, ...) or one whole file in KVFiles.
// These routines turn copy, delete, store and fetch into statements on the
// server. Names and values from paths reach the server as bound values or
// bracketed names, so a quote or semicolon in a file name is just a letter.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// The tables that make up a file of the path's kind, each followed by ";",
// and the document kind of a whole-file kind (ATX, ETX, TEXTE) in sDocKind.
Text GetTables_4SQL(TextView sPath, Text& sDocKind);
// "LV" for .KV3LV, "LB" for .KV3LB, else "": a kind whose tables SavTables lists.
Text GetKennung_4SQL(TextView sPath);
// The statement restricted to the rows of the path's file type on the
// measurement tables shared by several file types.
Text TableFilter_4SQL(TextView sPath, TextView sSql);
// The statement with the condition merged in before GROUP BY and ORDER BY.
Text AddWhereToSql(TextView sSql, TextView sWhere);

// Copies a table-set file or a stored document on the server; true when the
// copy was carried out. A temporary target (containing "\~BE") is not
// copied; sTarget is then cleared for a suite file.
bool UFileCopy_4SQL(ProcessState& st, TextView sSource, Text& sTarget);
// Deletes the rows of a table-set file, a template or a stored document;
// true when the server held it.
bool ServerFileDelete(ProcessState& st, TextView sPath);
// Stores a local file whole under sName (its own file name when empty) and
// sKind; true when it is stored. Outside server mode false.
bool Server_FileEinlagern(ProcessState& st, TextView sLocalPath, TextView sKind, TextView sName,
                          bool bDeleteAfter);
// Fetches a stored file into sTargetPath (sName when empty): the path
// written, "" when there is none or it could not be written.
Text Server_FileAuslagern(ProcessState& st, TextView sName, TextView sKind, TextView sTargetPath);
// A template copy of a table-set file under sName; true when stored.
bool Server_StoreVorlage(ProcessState& st, TextView sSource, TextView sKind, TextView sName);
// Deletes template copies ("*" in sName matches any text); true when one
// was listed in Vorlagen.
bool Server_DeleteVorlage(ProcessState& st, TextView sKind, TextView sName);

}  // namespace adr
