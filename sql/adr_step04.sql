-- Layout step 4 of table "ADR".
ALTER TABLE ADR ADD COLUMN ASGewerk TEXT(255);
