#pragma once
// The address database of the clsAdrList tests, C:\Daten\ADRESSEN.KV3DB as
// the INI of AdrListTest names it: table ADR (addresses) and SB (contact
// persons) with the columns the callbacks read and some they leave out.

#include <initializer_list>
#include <string_view>

#include "adr_list_fixture.h"
#include "db/password.h"
#include "runtime/dao/dao.h"

namespace adr::test {

inline constexpr char16_t kAddressDb[] = u"C:\\Daten\\ADRESSEN.KV3DB";

class AddressDbTest : public AdrListTest {
  protected:
    AddressDbTest() {
        std::filesystem::create_directories(tp.driveC() / "Daten");
        engine_ = dao::makeSqliteEngine(tp.fs);
        auto db = engine_->createDatabase(kAddressDb, DbConnectText(tp.state()));
        db->execute(
            u"CREATE TABLE ADR (ID LONG, Bezeichnung TEXT(50), Name1 TEXT(80), Name2 TEXT(80), "
            u"Strasse TEXT(80), PLZ TEXT(10), Ort TEXT(50), EMail TEXT(100), Umsatz DOUBLE, "
            u"Seit DATETIME, Aktiv YESNO, Anzahl LONG, Notiz MEMO, Aktualisierung DATETIME, "
            u"LastUser TEXT(20))");
        db->execute(
            u"CREATE TABLE SB (SB_ID LONG, SB_AdrID LONG, SB_Titel TEXT(20), SB_Name TEXT(80), "
            u"SB_Strasse TEXT(80), SB_PLZ TEXT(10), SB_Ort TEXT(50), SB_EMail TEXT(100), "
            u"Aktualisierung DATETIME, LastUser TEXT(20))");
        for (auto sql : std::initializer_list<std::u16string_view>{
                 u"INSERT INTO ADR (ID, Bezeichnung, Name1, Name2, Strasse, PLZ, Ort, EMail, "
                 u"Umsatz, Seit, Aktiv, Notiz, LastUser) VALUES (1, 'Firma', 'Müller Bau GmbH', "
                 u"'', 'Hauptstr. 1', '50667', 'Köln', 'info@mueller.de', 1234.5, #12/31/2024#, "
                 u"True, 'lange Notiz', 'ich')",
                 u"INSERT INTO ADR (ID, Bezeichnung, Name1, Strasse, PLZ, Ort) VALUES (2, "
                 u"'Herrn', 'Hans Schäfer', 'Gartenweg 2', '89073', 'Ulm')",
                 u"INSERT INTO ADR (ID, Bezeichnung, Name1, Name2, Strasse, PLZ, Ort, EMail) "
                 u"VALUES (3, 'Firma', 'Weiß & Söhne', 'Niederlassung', 'Ring 3', '8010', 'Graz', "
                 u"'post@weiss.at')",
                 u"INSERT INTO ADR (ID, Name1, Name2, Ort) VALUES (4, '{ADR.Name1}', '{ADR.Ort}', "
                 u"'Wien')",
                 u"INSERT INTO SB (SB_ID, SB_AdrID, SB_Titel, SB_Name, SB_Strasse, SB_Ort, "
                 u"SB_EMail) VALUES (345, 1, 'Dr.', 'Meier', '', '', 'meier@mueller.de')",
                 u"INSERT INTO SB (SB_ID, SB_AdrID, SB_Titel, SB_Name, SB_Strasse, SB_PLZ, "
                 u"SB_Ort) VALUES (346, 3, 'Frau', 'Huber', 'Nebenweg 9', '8020', 'Graz-Süd')",
             })
            db->execute(sql);
        db->close();
    }

    // An object whose DataBasePath is the address database.
    std::unique_ptr<ClsAdrList> object() {
        auto o = make();
        o->DataBasePath(kAddressDb);
        return o;
    }

    void exec(std::u16string_view sql) {
        auto db = engine_->openDatabase(kAddressDb, false, Variant(false),
                                        Variant(DbConnectText(tp.state())));
        db->execute(sql);
        db->close();
    }

    std::shared_ptr<dao::Engine> engine_;
};

}  // namespace adr::test
