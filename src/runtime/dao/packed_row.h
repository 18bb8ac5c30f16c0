#pragma once
// A row of values in one allocation. A recordset holds thousands of rows;
// one block per row, instead of a vector and a text per value, makes reading,
// searching and freeing them several times cheaper.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "text/text.h"
#include "text/variant.h"

namespace adr::dao {

class PackedRow {
  public:
    PackedRow() = default;
    explicit PackedRow(const std::vector<Variant>& values);

    size_t size() const;
    Variant at(size_t c) const;
    bool isNull(size_t c) const;
    // at(c) == v, without copying a text.
    bool holds(size_t c, const Variant& v) const;
    // A text value's characters in place; nullopt for every other kind.
    std::optional<TextView> textAt(size_t c) const;
    std::vector<Variant> unpack() const;

  private:
    friend class RowPacker;
    struct Cell {
        uint8_t kind;
        uint32_t size;  // bytes of a text or binary value
        union {
            int64_t whole;
            double number;
            uint64_t offset;  // of a text or binary value, from the first cell
        };
    };
    const Cell& cell(size_t c) const;
    const std::byte* payload(const Cell& k) const;

    std::unique_ptr<std::byte[]> data_;  // the column count, the cells, then the payload
};

// Builds packed rows value by value, keeping its room from row to row.
class RowPacker {
  public:
    void start(size_t columns);
    void add(const Variant& v);
    void addText(const char16_t* p, size_t n);
    // Column c of row as it stands.
    void addFrom(const PackedRow& row, size_t c);
    PackedRow finish();

    PackedRow pack(const std::vector<Variant>& values);
    // row with the columns listed (in ascending order) taken from values,
    // which holds a value for every column.
    PackedRow replace(const PackedRow& row, const std::vector<size_t>& columns,
                      const std::vector<Variant>& values);

  private:
    void put(const PackedRow::Cell& k);
    void addPayload(uint8_t kind, const void* p, size_t bytes);
    // The row as it grows: the count, room for every cell, the payload.
    std::vector<std::byte> buf_;
    size_t columns_ = 0, added_ = 0;
};

}  // namespace adr::dao
