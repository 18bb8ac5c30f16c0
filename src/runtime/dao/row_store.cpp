#include "runtime/dao/row_store.h"

namespace adr::dao {

void RowStore::add(PackedRow row, int64_t rowid) {
    const auto r = static_cast<int32_t>(rows_.size());
    for (auto& [c, ix] : indexes_) ix.append(row, c, r);
    rows_.push_back(std::move(row));
    rowids_.push_back(rowid);
}

void RowStore::add(const std::vector<Variant>& values, int64_t rowid) {
    add(packer_.pack(values), rowid);
}

void RowStore::replace(size_t r, const std::vector<Variant>& values) {
    for (auto& [c, ix] : indexes_) {
        if (rows_[r].holds(c, values[c])) continue;
        const Variant before = rows_[r].at(c);
        ix.move(static_cast<int32_t>(r), &before, values[c]);
    }
    rows_[r] = packer_.pack(values);
}

void RowStore::replace(size_t r, const std::vector<size_t>& columns,
                       const std::vector<Variant>& values) {
    for (size_t c : columns) {
        const auto ix = indexes_.find(c);
        if (ix == indexes_.end() || rows_[r].holds(c, values[c])) continue;
        const Variant before = rows_[r].at(c);
        ix->second.move(static_cast<int32_t>(r), &before, values[c]);
    }
    rows_[r] = packer_.replace(rows_[r], columns, values);
}

const ValueIndex& RowStore::index(size_t c, bool text) {
    auto it = indexes_.find(c);
    if (it != indexes_.end()) return it->second;
    ValueIndex ix(text, rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) ix.append(rows_[r], c, static_cast<int32_t>(r));
    return indexes_.emplace(c, std::move(ix)).first->second;
}

}  // namespace adr::dao
