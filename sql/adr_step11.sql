-- Layout step 11 of table "ADR": bank details. "BIC" marks a current database.
ALTER TABLE ADR ADD COLUMN IBAN TEXT(50);
ALTER TABLE ADR ADD COLUMN BIC TEXT(20);
