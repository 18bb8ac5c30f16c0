-- The tables of the configuration database "KV_CONFIG.KV3DB", without rows.
-- KV_CONFIG.sql fills them as the current release ships them;
-- KV_CONFIG_2015.sql as an older installation has them.
CREATE TABLE ConfigVers (Vers_Kennung TEXT(50));
CREATE TABLE FlexConfig (
    Flexname TEXT(100),
    XMLData MEMO,
    Aktualisierung DATETIME
);
CREATE TABLE FlexProfiles (
    Flexname TEXT(100),
    Profilename TEXT(100),
    XMLData MEMO,
    IstAllgemein YESNO,
    Aktualisierung DATETIME
);
CREATE TABLE Settings (
    Gruppe TEXT(100),
    Bereich TEXT(100),
    Setting MEMO,
    IsSystem YESNO,
    Username TEXT(50),
    Aktualisierung DATETIME
);
