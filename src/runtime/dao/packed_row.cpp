#include "runtime/dao/packed_row.h"

#include <cstring>
#include <stdexcept>

namespace adr::dao {

namespace {

enum Kind : uint8_t { kEmpty, kNull, kInteger, kLong, kDouble, kBoolean, kDate, kText, kBytes };

constexpr size_t kHeader = sizeof(uint64_t);

}  // namespace

PackedRow::PackedRow(const std::vector<Variant>& values) {
    *this = RowPacker().pack(values);
}

size_t PackedRow::size() const {
    if (!data_) return 0;
    uint64_t n;
    std::memcpy(&n, data_.get(), sizeof n);
    return static_cast<size_t>(n);
}

const PackedRow::Cell& PackedRow::cell(size_t c) const {
    return reinterpret_cast<const Cell*>(data_.get() + kHeader)[c];
}

const std::byte* PackedRow::payload(const Cell& k) const {
    return data_.get() + kHeader + k.offset;
}

Variant PackedRow::at(size_t c) const {
    const Cell& k = cell(c);
    switch (k.kind) {
        case kNull:
            return Variant::null();
        case kInteger:
            return Variant(static_cast<int16_t>(k.whole));
        case kLong:
            return Variant(static_cast<int32_t>(k.whole));
        case kDouble:
            return Variant(k.number);
        case kBoolean:
            return Variant(k.whole != 0);
        case kDate:
            return Variant::date(k.number);
        case kText:
            return Variant(
                Text(reinterpret_cast<const char16_t*>(payload(k)), k.size / sizeof(char16_t)));
        case kBytes: {
            const auto* p = reinterpret_cast<const uint8_t*>(payload(k));
            return Variant(Variant::Bytes(p, p + k.size));
        }
        default:
            return Variant();
    }
}

bool PackedRow::isNull(size_t c) const {
    return cell(c).kind == kNull;
}

bool PackedRow::holds(size_t c, const Variant& v) const {
    if (v.isText()) {
        const auto t = textAt(c);
        return t && *t == TextView(v.text());
    }
    return at(c) == v;
}

std::optional<TextView> PackedRow::textAt(size_t c) const {
    const Cell& k = cell(c);
    if (k.kind != kText) return std::nullopt;
    return TextView(reinterpret_cast<const char16_t*>(payload(k)), k.size / sizeof(char16_t));
}

std::vector<Variant> PackedRow::unpack() const {
    std::vector<Variant> out;
    out.reserve(size());
    for (size_t c = 0; c < size(); ++c) out.push_back(at(c));
    return out;
}

void RowPacker::start(size_t columns) {
    columns_ = columns;
    added_ = 0;
    buf_.resize(kHeader + columns * sizeof(PackedRow::Cell));
}

void RowPacker::put(const PackedRow::Cell& k) {
    if (added_ == columns_) throw std::logic_error("RowPacker: more values than columns");
    std::memcpy(buf_.data() + kHeader + added_++ * sizeof k, &k, sizeof k);
}

void RowPacker::addPayload(uint8_t kind, const void* p, size_t bytes) {
    PackedRow::Cell k{};
    k.kind = kind;
    k.size = static_cast<uint32_t>(bytes);
    k.offset = buf_.size() - kHeader;
    const auto* b = static_cast<const std::byte*>(p);
    buf_.insert(buf_.end(), b, b + bytes);
    // Texts that follow stay aligned for their characters.
    if (bytes % 2) buf_.push_back(std::byte{0});
    put(k);
}

void RowPacker::addText(const char16_t* p, size_t n) {
    addPayload(kText, p, n * sizeof(char16_t));
}

void RowPacker::add(const Variant& v) {
    PackedRow::Cell k{};
    switch (v.type()) {
        case VarType::Empty:
            k.kind = kEmpty;
            break;
        case VarType::Null:
            k.kind = kNull;
            break;
        case VarType::Integer:
            k.kind = kInteger;
            k.whole = static_cast<int64_t>(v.toNumber());
            break;
        case VarType::Long:
            k.kind = kLong;
            k.whole = static_cast<int64_t>(v.toNumber());
            break;
        case VarType::Double:
            k.kind = kDouble;
            k.number = v.toNumber();
            break;
        case VarType::Boolean:
            k.kind = kBoolean;
            k.whole = v.toNumber() != 0;
            break;
        case VarType::Date:
            k.kind = kDate;
            k.number = v.toNumber();
            break;
        case VarType::Text:
            addText(v.text().data(), v.text().size());
            return;
        case VarType::Bytes:
            addPayload(kBytes, v.bytes().data(), v.bytes().size());
            return;
    }
    put(k);
}

void RowPacker::addFrom(const PackedRow& row, size_t c) {
    const PackedRow::Cell& k = row.cell(c);
    if (k.kind == kText || k.kind == kBytes)
        addPayload(k.kind, row.payload(k), k.size);
    else
        put(k);
}

PackedRow RowPacker::pack(const std::vector<Variant>& values) {
    start(values.size());
    for (const Variant& v : values) add(v);
    return finish();
}

PackedRow RowPacker::replace(const PackedRow& row, const std::vector<size_t>& columns,
                             const std::vector<Variant>& values) {
    start(row.size());
    size_t next = 0;
    for (size_t c = 0; c < row.size(); ++c) {
        if (next < columns.size() && columns[next] == c) {
            add(values[c]);
            ++next;
        } else {
            addFrom(row, c);
        }
    }
    return finish();
}

PackedRow RowPacker::finish() {
    const uint64_t n = added_;
    std::memcpy(buf_.data(), &n, sizeof n);
    PackedRow row;
    row.data_ = std::make_unique_for_overwrite<std::byte[]>(buf_.size());
    std::memcpy(row.data_.get(), buf_.data(), buf_.size());
    return row;
}

}  // namespace adr::dao
