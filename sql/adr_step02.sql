-- Layout step 2 of table "ADR".
ALTER TABLE ADR ADD COLUMN Farbkennung TEXT(10);
