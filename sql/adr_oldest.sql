-- Table "ADR" of the address database as the oldest releases made it: before
-- every layout step of the address upgrade, with the telephone and e-mail
-- columns 30 characters wide. The upgrade tests and the demo build their
-- databases from this script and the layout steps adr_step01.sql to
-- adr_step11.sql.
CREATE TABLE ADR (
    ID LONG CONSTRAINT PrimaryKey PRIMARY KEY,
    Bezeichnung TEXT(50),
    Name1 TEXT(80),
    Name2 TEXT(80),
    Strasse TEXT(80),
    PLZ TEXT(10),
    Ort TEXT(50),
    Telefon1 TEXT(30),
    Telefon2 TEXT(30),
    Telefax TEXT(30),
    EMail TEXT(30),
    Mobil TEXT(30),
    Notiz MEMO,
    Aktualisierung DATETIME,
    LastUser TEXT(20)
);
CREATE TABLE SB (
    SB_ID LONG CONSTRAINT PrimaryKey PRIMARY KEY,
    SB_AdrID LONG,
    SB_Titel TEXT(20),
    SB_Name TEXT(80),
    SB_Strasse TEXT(80),
    SB_PLZ TEXT(10),
    SB_Ort TEXT(50),
    SB_EMail TEXT(100),
    Aktualisierung DATETIME,
    LastUser TEXT(20)
);
