-- The release's rows of the configuration database (run after
-- KV_CONFIG_structure.sql): the structure file "KV_CONFIG.KV3DB" of the
-- structures folder.
INSERT INTO ConfigVers (Vers_Kennung) VALUES ('2016.1');
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('AdrListe', '<flex><col name="Name1" width="200"/><col name="Ort"/></flex>', #03/01/2016#);
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('SBListe', '<flex><col name="SB_Name"/></flex>', #03/01/2016#);
INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung)
    VALUES ('BankListe', '<flex><col name="IBAN"/><col name="BIC"/></flex>', #03/01/2016#);
INSERT INTO FlexProfiles (Flexname, Profilename, XMLData, IstAllgemein, Aktualisierung)
    VALUES ('AdrListe', '$DEFAULT', '<profile sort="Name1"/>', True, #03/01/2016#);
INSERT INTO FlexProfiles (Flexname, Profilename, XMLData, IstAllgemein, Aktualisierung)
    VALUES ('BankListe', '$DEFAULT', '<profile sort="IBAN"/>', True, #03/01/2016#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('Adressen', 'Suche', 'Name1;Ort', False, #03/01/2016#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('Adressen', '', 'Standard', False, #03/01/2016#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('System', 'Waehrung', 'EUR', True, #03/01/2016#);
INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Aktualisierung)
    VALUES ('System', 'Bank', 'SEPA', True, #03/01/2016#);
