-- The empty presets database of the address list, "AdrVorgabeStruk.KV3DB" of
-- the structures folder: categories with their primary key.
CREATE TABLE Kategorien (
    ID LONG CONSTRAINT PrimaryKey PRIMARY KEY,
    Bezeichnung TEXT(50),
    Sortierung LONG
);
INSERT INTO Kategorien (ID, Bezeichnung, Sortierung) VALUES (1, 'Kunde', 1);
INSERT INTO Kategorien (ID, Bezeichnung, Sortierung) VALUES (2, 'Lieferant', 2);
INSERT INTO Kategorien (ID, Bezeichnung, Sortierung) VALUES (3, 'Nachunternehmer', 3);
