#include "runtime/dao/value_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/number.h"
#include "text/strings.h"

namespace adr::dao {

namespace {

// FNV-1a over the upper-cased units: a text and its key hash alike.
uint64_t hashUpper(TextView t) {
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : t) {
        h ^= upperChar(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::optional<uint64_t> hashOf(const Variant& v, bool text) {
    if (v.isNull() || v.isEmpty()) return std::nullopt;
    if (text) return v.isText() ? hashUpper(v.text()) : hashUpper(v.toText());
    return hashUpper(numberKey(v.toNumber()));
}

std::optional<Text> indexKey(const Variant& v, bool text) {
    if (v.isNull() || v.isEmpty()) return std::nullopt;
    if (text) return v.isText() ? upper(v.text()) : upper(v.toText());
    return numberKey(v.toNumber());
}

}  // namespace

Text numberKey(double d) {
    Text key(1, u'\x01');
    // Whole numbers are written out directly: numberToText is far slower,
    // and most keys are whole.
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
        char digits[24];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(d)).ptr;
        key.append(digits, end);
        return key;
    }
    return key + numberToText(d);
}

bool hasKey(const PackedRow& row, size_t c, bool text, const Text& key) {
    if (text) {
        if (const auto t = row.textAt(c)) {
            if (t->size() != key.size()) return false;
            for (size_t i = 0; i < t->size(); ++i)
                if (upperChar((*t)[i]) != key[i]) return false;
            return true;
        }
    }
    const auto k = indexKey(row.at(c), text);
    return k && *k == key;
}

uint64_t keyHash(TextView key) {
    return hashUpper(key);
}

std::span<const int32_t> ValueIndex::rows(uint64_t hash) const {
    const auto it = rows_.find(hash);
    if (it == rows_.end()) return {};
    const RowList& l = it->second;
    if (!l.many.empty()) return l.many;
    if (l.one >= 0) return {&l.one, 1};
    return {};
}

void ValueIndex::append(const PackedRow& row, size_t c, int32_t r) {
    std::optional<uint64_t> h;
    if (text_) {
        if (const auto t = row.textAt(c)) h = hashUpper(*t);
    }
    if (!h) h = hashOf(row.at(c), text_);
    if (!h) return;
    RowList& l = rows_[*h];
    if (l.many.empty() && l.one < 0) {
        l.one = r;
    } else {
        if (l.many.empty()) l.many.push_back(l.one);
        l.one = -1;
        l.many.push_back(r);
    }
}

void ValueIndex::insert(uint64_t hash, int32_t r) {
    RowList& l = rows_[hash];
    if (l.many.empty() && l.one < 0) {
        l.one = r;
        return;
    }
    if (l.many.empty()) l.many.push_back(l.one);
    l.one = -1;
    l.many.insert(std::lower_bound(l.many.begin(), l.many.end(), r), r);
}

void ValueIndex::erase(uint64_t hash, int32_t r) {
    const auto it = rows_.find(hash);
    if (it == rows_.end()) return;
    RowList& l = it->second;
    if (l.one == r) l.one = -1;
    l.many.erase(std::remove(l.many.begin(), l.many.end(), r), l.many.end());
}

void ValueIndex::move(int32_t r, const Variant* before, const Variant& after) {
    if (before && *before == after) return;
    const auto oldHash = before ? hashOf(*before, text_) : std::nullopt;
    const auto newHash = hashOf(after, text_);
    if (before && oldHash == newHash) return;
    if (oldHash) erase(*oldHash, r);
    if (newHash) insert(*newHash, r);
}

}  // namespace adr::dao
