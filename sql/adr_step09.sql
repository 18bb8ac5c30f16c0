-- Layout step 9 of table "ADR".
ALTER TABLE ADR ADD COLUMN Bemerkung_Text MEMO;
