-- Layout step 3 of table "ADR": every address has an "ASID", 0 when none.
ALTER TABLE ADR ADD COLUMN ASID LONG DEFAULT 0;
UPDATE ADR SET ASID = 0;
ALTER TABLE ADR ADD COLUMN ASVersion TEXT(10);
