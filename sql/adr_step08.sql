-- Layout step 8 of table "ADR".
ALTER TABLE ADR ADD COLUMN Steuernummer TEXT(50);
