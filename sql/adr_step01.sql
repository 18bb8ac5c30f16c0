-- Layout step 1 of table "ADR".
ALTER TABLE ADR ADD COLUMN Akt_SB_ID LONG;
