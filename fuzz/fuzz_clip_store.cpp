// The clip-store reader on arbitrary bytes. It may refuse a file only with
// adr::Error, and an area it reads, written back, reads as the same area.
//
// Input: the bytes of an area file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "runtime/clip_store.h"
#include "text/convert.h"
#include "text/error.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    adr::ClipArea area;
    try {
        area = adr::clipAreaFromJson(json);
    } catch (const adr::Error&) {
        return 0;
    } catch (const std::exception& e) {
        fail("reading threw something else than adr::Error", e.what());
    } catch (...) {
        fail("reading threw something else than adr::Error", "");
    }

    const std::string written = adr::clipAreaToJson(area);
    try {
        if (adr::clipAreaFromJson(written) != area)
            fail("the area written back reads differently", written);
    } catch (const adr::Error& e) {
        fail("the area written back cannot be read", adr::toUtf8(e.description()) + "\n" + written);
    }
    return 0;
}
