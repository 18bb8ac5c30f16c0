-- Layout step 7 of table "ADR".
ALTER TABLE ADR ALTER COLUMN Telefax TEXT(50);
