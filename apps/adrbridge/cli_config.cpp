// adrbridge ini get|set, dir, exe, log: the configuration routines for
// operators and scripts.

#include <memory>
#include <string>

#include "cli.h"
#include "config/debug_log.h"
#include "config/directories.h"
#include "config/ini.h"
#include "text/convert.h"
#include "text/error.h"

namespace adr::cli {
namespace {

void printLine(Context& ctx, TextView t) {
    ctx.out() << toUtf8(t) << "\n";
}

void addIni(CLI::App& app, Context& ctx) {
    auto* ini = app.add_subcommand("ini", "Read or write a setting of Tenderix.INI");
    ini->require_subcommand(1);

    struct GetArgs {
        std::string section, key, def;
    };
    auto g = std::make_shared<GetArgs>();
    auto* get = ini->add_subcommand(
        "get", "Print a setting; a DEFAULT is written into the file when the key is missing");
    get->add_option("SECTION", g->section)->required();
    get->add_option("KEY", g->key)->required();
    auto* def = get->add_option("DEFAULT", g->def);
    get->callback([g, def, &ctx] {
        const Variant d = def->count() ? Variant(fromUtf8(g->def)) : Variant(Text());
        printLine(ctx,
                  ReadIniValue(ctx.state(), fromUtf8(g->section), fromUtf8(g->key), d).toText());
    });

    struct SetArgs {
        std::string section, key, value;
    };
    auto s = std::make_shared<SetArgs>();
    auto* set = ini->add_subcommand("set", "Write a setting");
    set->add_option("SECTION", s->section)->required();
    set->add_option("KEY", s->key)->required();
    set->add_option("VALUE", s->value)->required();
    set->callback([s, &ctx] {
        if (!WriteIniValue(ctx.state(), fromUtf8(s->section), fromUtf8(s->key),
                           Variant(fromUtf8(s->value))))
            fail(ctx, err::kPathFileAccess,
                 "Tenderix.INI could not be written (or the name or value holds a line break)");
    });
}

void addDir(CLI::App& app, Context& ctx) {
    struct Args {
        std::string key;
        bool quiet = false, dotNet = false;
    };
    auto a = std::make_shared<Args>();
    auto* dir = app.add_subcommand("dir", "Print the directory of a key of [Datei Verzeichnisse]");
    dir->add_option("KEY", a->key)->required();
    dir->add_flag("--quiet", a->quiet, "No box when the key is missing");
    dir->add_flag("--dotnet", a->dotNet, "Append the DotNet folder");
    dir->callback([a, &ctx] {
        printLine(ctx, GetDirectory(ctx.state(), fromUtf8(a->key), a->quiet, a->dotNet));
    });
}

void addExe(CLI::App& app, Context& ctx) {
    auto name = std::make_shared<std::string>();
    auto* exe = app.add_subcommand("exe", "Print the full path of a suite program (NAME.exe)");
    exe->add_option("NAME", *name)->required();
    exe->callback([name, &ctx] { printLine(ctx, GetEXEmitPfad(ctx.state(), fromUtf8(*name))); });
}

void addLog(CLI::App& app, Context& ctx) {
    struct Args {
        std::string text;
        bool newFile = false;
    };
    auto a = std::make_shared<Args>();
    auto* log = app.add_subcommand("log", "Append a line to the debug log (when it is on)");
    log->add_option("TEXT", a->text)->required();
    log->add_flag("--new-file", a->newFile, "Empty the log file first");
    log->callback([a, &ctx] { DebugLog(ctx.state(), fromUtf8(a->text), a->newFile, false); });
}

void addConfigCommands(CLI::App& app, Context& ctx) {
    addIni(app, ctx);
    addDir(app, ctx);
    addExe(app, ctx);
    addLog(app, ctx);
}

const Registrar registrar(addConfigCommands);

}  // namespace
}  // namespace adr::cli
