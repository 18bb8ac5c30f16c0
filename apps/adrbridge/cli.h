#pragma once
// The adrbridge command line: each cli_*.cpp adds its subcommands through a
// Registrar, so main.cpp never needs to know them.
// Exit status: 0 success, 1 the operation failed, 2 bad arguments.

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace adr {
struct ProcessState;
}

namespace adr::cli {

class Context {
  public:
    virtual ~Context() = default;
    // The process state on the real platform, built on first use.
    virtual ProcessState& state() = 0;
    virtual std::ostream& out() = 0;
    virtual std::ostream& err() = 0;
};

using Adder = void (*)(CLI::App& app, Context& ctx);

struct Registrar {
    explicit Registrar(Adder add);
};

const std::vector<Adder>& adders();

// Ends the command with status 1 after printing "error N: description".
[[noreturn]] void fail(Context& ctx, int number, const std::string& description);

}  // namespace adr::cli
