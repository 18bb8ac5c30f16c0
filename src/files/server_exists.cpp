#include "files/server_exists.h"

#include "config/directories.h"
#include "config/server_mode.h"
#include "db/connection.h"
#include "db/sql.h"
#include "db/sql_quote.h"
#include "files/split_path.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {

namespace {

// The path through which the server database is reached in server mode.
constexpr char16_t kServerDb[] = u"Dummy.KV3DB";

bool anyRow(ProcessState& st, TextView sql) {
    bool answer = false;
    std::shared_ptr<dao::Database> db;
    std::unique_ptr<dao::Recordset> rs;
    skip([&] {
        db = OpenDb(st, kServerDb);
        if (!db) return;
        rs = db->openRecordset(sql);
        answer = rs && rs->recordCount() > 0;
    });
    CloseRs(st, rs);
    CloseDb(st, db);
    return answer;
}

// A query on the project database finds the project object.
bool projectQuery(ProcessState& st, const Text& sql) {
    const Text path = GetDirectory(st, u"PROJEKT") + u"PROJEKT.KV3DB";
    Variant unused;
    int32_t errNumber = 0;
    return GetSqlValues(st, nullptr, path, sql, u"", unused, errNumber) > 0;
}

}  // namespace

bool Server_FileExistsInKVFiles(ProcessState& st, TextView path, TextView fileType) {
    if (!IsServerMode(st)) return false;
    // The leading "@" is a mark for the server's database layer.
    return anyRow(st, u"@Select * from KVFiles where Dateiname= " +
                          QuoteText(FileNameOfPath(path, false)) + u" AND Dateityp=" +
                          QuoteText(fileType));
}

bool Server_VorlageExists(ProcessState& st, TextView fileName) {
    if (!IsServerMode(st)) return false;
    return anyRow(st, u"Select * from Vorlagen where Filename=" + QuoteText(fileName));
}

bool Server_ProjectFileExists(ProcessState& st, TextView path) {
    if (!IsServerMode(st)) return false;
    bool answer = false;
    skip([&] {
        const PathParts parts = SplitPath(st, path);
        // Structure files always exist on the server.
        if (equalsNoCase(parts.driveDir + u"\\", GetDirectory(st, u"Strukturen"))) {
            answer = true;
            return;
        }
        const Text ext = u"." + upper(parts.ext);
        const Text base = upper(parts.baseName);
        const Text pro = QuoteText(parts.baseName);
        if (ext == u".KV3OB") {
            answer = base == u"OBJFIN" || base == u"OBJKTOINH" || base == u"OPTIONEN" ||
                     base == u"OBJBEM" ||
                     projectQuery(st, u"SELECT LIDPROJ FROM TBPROJOBJ, Projekt WHERE ProNr=" + pro +
                                          u" AND LIDPROJ = Projekt.Id");
        } else if (ext == u".KV3KO" || ext == u".KV3AB") {
            answer = projectQuery(st, u"SELECT ProjektId FROM BKB, Projekt WHERE ProNr=" + pro +
                                          u" AND ProjektID = Projekt.Id");
        } else if (ext == u".KV3KS") {
            answer = projectQuery(st, u"SELECT ProjektId FROM BKBNet, Projekt WHERE ProNr=" + pro +
                                          u" AND ProjektID = Projekt.Id");
        } else if (ext == u".KV3RB") {
            answer = base == u"RB_ALLG" || base == u"RB_DBDRU" ||
                     projectQuery(st,
                                  u"SELECT ProjektId FROM TabProRb inner join Projekt on "
                                  u"ProjektID = Projekt.ID WHERE ProNr=" +
                                      pro);
        } else if (ext == u".KV3EK") {
            answer = projectQuery(st, u"SELECT ProjektId FROM Kalkulation, Projekt WHERE ProNr=" +
                                          pro + u" AND Kalkulation.ProjektID = Projekt.Id");
        } else {
            std::shared_ptr<dao::Database> db = OpenDb(st, path);
            answer = db && db->status() > 0;
            CloseDb(st, db);
        }
    });
    return answer;
}

}  // namespace adr
