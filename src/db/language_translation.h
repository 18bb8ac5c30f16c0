#pragma once
// TRT's work: the suite's translation component when one can be had, else
// the language database "Language2.kv3db" in the SYSTEM directory, read here
// above the database layer and reached by every layer through
// messages/translate.h.
//
// The language database has the tables Ausgaben (messages, questions,
// titles) and Beschriftung (captions), each with Original (the German text),
// Uebersetzt1 ... Uebersetzt4 (one column per language number),
// Aktualisierung and ApplicationName. Every value reaches it as a quoted
// literal, which the database library binds as a parameter: a text or a
// program name with a quote is looked up and collected like any other.
//
// Found translations are remembered per language and text until TrtClose
// (which also closes the database they came from), so a repeated text costs
// no query and no answer comes from another language or database.
//
// In the server, other work runs while a call waits for the component, and
// may translate too. Only a TRT inside TRT on the same thread (a box or an
// open inside the work) returns its text unchanged; TrtClose (an object's
// end) closes nothing that a call under way still uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "messages/translate.h"
#include "runtime/dao/dao.h"
#include "runtime/process_state.h"
#include "runtime/translator.h"
#include "text/text.h"

namespace adr {

class LanguageTranslation : public Translation {
  public:
    explicit LanguageTranslation(ProcessState& st) : st_(st) {}
    ~LanguageTranslation() override;

    Text TRT(TextView sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
             TextView sCustomerText, int32_t lCustomerNo) override;
    void TrtClose(bool bCloseTranslator) override;
    bool AlwaysAddText() override;

    // The language database's part of TRT, after the translation component
    // turned out to be absent: the quick returns, the language used, the key,
    // the lookups, collecting new texts and the assembly. TRT comes here only
    // on machines that are no developer machines (a developer machine without
    // the component is told so instead).
    Text translateFromDatabase(TextView sText, Text& sLanguage, const Text& sApplication,
                               bool bDontAdd);

    // Found translations kept now.
    size_t remembered() const;

  private:
    // The configured language number: "Programm Version"/"Sprache", its
    // absolute value, above 4 counting as 0. Read once (again after TrtClose).
    int16_t configuredLanguage();
    // Opens the language database on first need; false when it cannot be had.
    bool openDatabase();
    // The first rows' values of one column of a query, up to want rows or
    // the first that holds a translation; rowsFound tells how many were read.
    // Throws what the query throws.
    std::vector<Variant> lookUp(dao::Database& db, TextView sql, int32_t want, int32_t& rowsFound);
    void addText(const std::shared_ptr<dao::Database>& db, TextView key, const Text& sApplication);
    Text executableName();
    // Creates the translation component on the first call; a call that comes
    // while another piece of work creates it waits for that one.
    void tryTranslator();

    // What a TrtClose let go while other calls were under way: it is closed
    // when the last of them has ended, not from under them.
    struct Released {
        std::shared_ptr<dao::Database> db;
        std::shared_ptr<TranslatorComponent> translator;
        bool freeLocks = false;
        bool closeTranslator = false;
    };
    void close(Released& r);
    // Counts a call to TRT from its start to its end; the last one under way
    // closes what was released.
    struct CallUnderWay;

    struct TextHash {
        using is_transparent = void;
        size_t operator()(TextView t) const { return std::hash<TextView>{}(t); }
    };
    using Memory = std::unordered_map<Text, Text, TextHash, std::equal_to<>>;

    ProcessState& st_;
    // Shared with the calls under way in it, which keep it while they wait.
    std::shared_ptr<TranslatorComponent> translator_;
    bool translatorTried_ = false;
    bool creatingTranslator_ = false;
    std::shared_ptr<dao::Database> db_;
    bool dbTried_ = false;
    // 0 not checked, -1 the open database is the language database, 99 another one.
    int16_t dbChecked_ = 0;
    std::optional<int16_t> language_;
    // 0 not read, 1 on, 2 off.
    int16_t alwaysAdd_ = 0;
    Memory memory_[5];  // by language number
    size_t rememberedCount_ = 0;
    std::optional<Text> executableName_;
    // Calls under way, of every piece of work of the process (a call that
    // waits for the component lets other work run and translate meanwhile).
    size_t underWay_ = 0;
    std::vector<Released> released_;
};

// Puts a LanguageTranslation on the state: from then on TRT translates.
void installTranslation(ProcessState& st);

}  // namespace adr
