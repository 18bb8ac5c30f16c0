#pragma once
// Row positions by the case-folded value of one column, for FindFirst with
// "column = value": a merge of N rows costs N lookups, not N scans. The
// index holds hashes of the keys, not the keys: a search checks every row it
// gets against the key itself (hasKey). What it promises (V1-V5) is stated
// with the rows that own it, in row_store.h.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "runtime/dao/packed_row.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr::dao {

// The key of a number: equal numbers have equal keys. Numbers that are not
// whole share keys through numberToText's rounding, so a search by them
// checks each row found.
Text numberKey(double d);
// Whether column c of row has that key: the text upper-cased, a number's
// numberKey.
bool hasKey(const PackedRow& row, size_t c, bool text, const Text& key);
uint64_t keyHash(TextView key);

class ValueIndex {
  public:
    // rows: about how many rows it will hold.
    ValueIndex(bool text, size_t rows) : text_(text) { rows_.reserve(rows); }
    bool text() const { return text_; }
    // The rows whose key has this hash, ascending.
    std::span<const int32_t> rows(uint64_t hash) const;
    // Row r, after every row indexed so far.
    void append(const PackedRow& row, size_t c, int32_t r);
    // Moves row r from the key of before (none for a new row) to that of after.
    void move(int32_t r, const Variant* before, const Variant& after);

  private:
    // Most keys have one row, which needs no list of its own.
    struct RowList {
        int32_t one = -1;
        std::vector<int32_t> many;  // ascending, when there were more
    };
    void insert(uint64_t hash, int32_t r);
    void erase(uint64_t hash, int32_t r);

    bool text_;
    std::unordered_map<uint64_t, RowList> rows_;
};

}  // namespace adr::dao
