#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace adr {
namespace {

std::vector<std::string> split(const std::string& cl) {
    std::vector<std::string> out;
    for (const auto& a : splitCommandLine(T(cl))) out.push_back(toUtf8(a));
    return out;
}

using V = std::vector<std::string>;

TEST(SplitCommandLine, WindowsRules) {
    struct Case {
        std::string in;
        V out;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"C:\\Programme\\AdrCenter.exe a b", {"C:\\Programme\\AdrCenter.exe", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" \"eins zwei\" drei",
         {"C:\\Program Files\\x.exe", "eins zwei", "drei"}},
        // The program part knows no escapes.
        {"\"C:\\dir\\\" arg", {"C:\\dir\\", "arg"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},     // 3 backslashes + quote: \ and "
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},  // 2 backslashes + quote: \ and end of quoting
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},   // backslashes without quote stay
        {"p \"a\"\"b\"", {"p", "a\"b"}},       // "" inside quotes
        {"p \"\"", {"p", ""}},                 // empty argument
        {"p\t a\t\tb ", {"p", "a", "b"}},
        {"p \"x\u017Ey\"", {"p", "x\u017Ey"}},  // the separator passes unchanged
        {"p \"unterminated arg", {"p", "unterminated arg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace adr
