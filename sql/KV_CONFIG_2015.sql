-- A configuration database of an installation from 2015 (run after
-- KV_CONFIG_structure.sql): the release's rows of that time, a list layout
-- and a setting the user changed, a user's own settings and a system setting
-- the current release no longer ships.
INSERT INTO ConfigVers (Vers_Kennung) VALUES ('2015.2');
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('AdrListe', '<flex><col name="Name1"/></flex>', #05/04/2015#);
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('SBListe', '<flex><col name="SB_Name"/></flex>', #05/04/2015#);
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('MeineListe', '<flex><col name="Ort"/></flex>', #11/20/2015#);
INSERT INTO FlexProfiles (Flexname, Profilename, XMLData, IstAllgemein, Aktualisierung)
    VALUES ('AdrListe', '$DEFAULT', '<profile sort="Ort"/>', True, #05/04/2015#);
INSERT INTO FlexProfiles (Flexname, Profilename, XMLData, IstAllgemein, Aktualisierung)
    VALUES ('AdrListe', 'Meier', '<profile sort="PLZ"/>', False, #11/20/2015#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('Adressen', 'Suche', 'Name1', False, #05/04/2015#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('Drucken', 'Rand', '20', False, #11/20/2015#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Username, Aktualisierung)
    VALUES ('Adressen', 'Suche', 'PLZ', False, 'Meier', #11/20/2015#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('System', 'Waehrung', 'DM', True, #05/04/2015#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('System', 'Fax', 'ISDN', True, #05/04/2015#);
