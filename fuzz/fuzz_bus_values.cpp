// The values a bus call carries, as the server reads them: fromBus and the
// optional-argument readers on arrays of variants built from the input. They
// may refuse a value only with sdbus::Error, and a value they accept goes back
// to the bus and comes in again unchanged.
//
// Input: one byte for the number of values (0 to 3), then each value as a
// tree: a byte choosing its type, then its bytes (see decode()).

#include <sdbus-c++/sdbus-c++.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "automation/bus_values.h"

namespace {

// A variant whose value is a variant (signature "v" inside a variant): the
// bus allows it, sdbus::Variant's own constructors cannot make it.
struct Boxed {
    sdbus::Variant inner;
};

}  // namespace

namespace sdbus {
template <>
struct signature_of<Boxed> : signature_of<Variant> {};
}  // namespace sdbus

namespace {

sdbus::Message& operator<<(sdbus::Message& m, const Boxed& b) {
    return m << b.inner;
}

// Deep enough for every container kind, well inside the bus's own limit.
constexpr int kMaxDepth = 6;

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Missing bytes read as zero, so every input decodes.
    template <typename T>
    T raw() {
        unsigned char b[sizeof(T)] = {};
        for (auto& c : b) c = byte();
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    // Any bytes, invalid UTF-8 included.
    std::string text() {
        std::string s(byte() % 16, '\0');
        for (char& c : s) c = static_cast<char>(byte());
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

sdbus::Variant decode(Input& in, int depth) {
    const int kinds = depth < kMaxDepth ? 17 : 10;  // the last seven nest
    switch (in.byte() % kinds) {
        case 0:
            return sdbus::Variant(in.raw<int16_t>());
        case 1:
            return sdbus::Variant(in.raw<int32_t>());
        case 2:
            return sdbus::Variant(in.raw<int64_t>());
        case 3:
            return sdbus::Variant(in.raw<uint32_t>());
        case 4:
            return sdbus::Variant(in.raw<uint64_t>());
        case 5:
            return sdbus::Variant(in.raw<uint16_t>());
        case 6:
            return sdbus::Variant(in.raw<uint8_t>());
        case 7:
            return sdbus::Variant(in.raw<double>());
        case 8:
            return sdbus::Variant((in.byte() & 1) != 0);
        case 9:
            return sdbus::Variant(in.text());
        case 10: {
            std::vector<sdbus::Variant> items(in.byte() % 4);
            for (auto& v : items) v = decode(in, depth + 1);
            return sdbus::Variant(items);
        }
        case 11:
            return sdbus::Variant(Boxed{decode(in, depth + 1)});
        case 12: {
            auto first = decode(in, depth + 1);
            return sdbus::Variant(sdbus::Struct<sdbus::Variant, sdbus::Variant>(
                std::move(first), decode(in, depth + 1)));
        }
        case 13: {
            const auto n = in.raw<int32_t>();
            return sdbus::Variant(sdbus::Struct<int32_t, std::string>(n, in.text()));
        }
        case 14: {
            std::vector<uint8_t> bytes(in.byte() % 8);
            for (auto& b : bytes) b = in.byte();
            return sdbus::Variant(bytes);
        }
        case 15: {
            std::vector<std::string> texts(in.byte() % 4);
            for (auto& t : texts) t = in.text();
            return sdbus::Variant(texts);
        }
        default: {
            std::map<std::string, sdbus::Variant> dict;
            for (int n = in.byte() % 3; n > 0; --n) {
                std::string key = in.text();
                dict[key] = decode(in, depth + 1);
            }
            return sdbus::Variant(dict);
        }
    }
}

// A refusal is an sdbus::Error; anything else escaping is the finding.
void onlyBusErrors(const char* what, const std::function<void()>& f) {
    try {
        f();
    } catch (const sdbus::Error&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s threw something else than sdbus::Error: %s\n", what, e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "%s threw something else than sdbus::Error\n", what);
        std::abort();
    }
}

bool isNaN(const adr::Variant& v) {
    return v.type() == adr::VarType::Double && std::isnan(v.toNumber());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    adr::bus::Optional args(in.byte() % 4);
    try {
        for (auto& v : args) v = decode(in, 0);
    } catch (const sdbus::Error&) {
        return 0;  // the bus refuses to carry it (a text that is not UTF-8)
    }

    onlyBusErrors("optionalInt32", [&] { (void)adr::bus::optionalInt32(args, "i"); });
    onlyBusErrors("optionalBool", [&] { (void)adr::bus::optionalBool(args, "b"); });
    onlyBusErrors("optionalText", [&] { (void)adr::bus::optionalText(args, "s"); });
    onlyBusErrors("optionalVariant", [&] { (void)adr::bus::optionalVariant(args, "v"); });
    for (const sdbus::Variant& v : args) {
        std::optional<adr::Variant> value;
        onlyBusErrors("fromBus", [&] { value = adr::bus::fromBus(v); });
        if (!value || isNaN(*value)) continue;
        std::optional<adr::Variant> again;
        onlyBusErrors("fromBus(toBus())",
                      [&] { again = adr::bus::fromBus(adr::bus::toBus(value)); });
        if (again != value) {
            std::fprintf(stderr, "a value did not come back unchanged from the bus\n");
            std::abort();
        }
    }
    return 0;
}
