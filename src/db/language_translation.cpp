#include "db/language_translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/developer.h"
#include "config/directories.h"
#include "config/ini.h"
#include "config/local_exists.h"
#include "db/connection.h"
#include "db/sql.h"
#include "db/sql_quote.h"
#include "messages/error_report.h"
#include "text/convert.h"
#include "text/date.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {
namespace {

constexpr char16_t kLanguageDbName[] = u"Language2.kv3db";
// The memory forgets everything when it holds this many translations.
constexpr size_t kMostRemembered = 20000;

bool isBlank(TextView t) {
    return std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u' '; });
}

// Names of controls, which are captions' keys rather than texts.
bool namesControl(TextView t) {
    const TextView three = t.substr(0, 3);
    if (three == u"pop" || three == u"txt") return true;
    const Text five = lower(left(t, 5));
    return five == u"frame" || five == u"label" || five.compare(0, 2, u"lb") == 0;
}

bool passesUnchanged(TextView t) {
    static constexpr const char16_t* kSigns[] = {u"-", u"---", u"?", u"*", u"...", u"<",
                                                 u">", u"&",   u"+", u"=", u"!",   u"%"};
    for (const char16_t* s : kSigns)
        if (t == s) return true;
    return isNumeric(t);
}

Text umlautVariant(TextView key) {
    Text out;
    out.reserve(key.size() + 4);
    for (char16_t c : key) {
        switch (c) {
            case u'Ä':
                out += u"Ae";
                break;
            case u'ä':
                out += u"ae";
                break;
            case u'Ö':
                out += u"Oe";
                break;
            case u'ö':
                out += u"oe";
                break;
            case u'Ü':
                out += u"Ue";
                break;
            case u'ü':
                out += u"ue";
                break;
            case u'ß':
                out += u"ss";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool endsWith(TextView s, TextView tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A translation read from a column: Null and "" are none.
Text translationOf(const Variant& v) {
    return v.isNull() || v.isEmpty() ? Text() : v.toText();
}

// The translations each thread is inside of. A piece of work runs on one
// thread from its start to its end, also while it waits, so a TRT inside
// TRT (a box or an open inside the work) is one of the same chain; a TRT of
// other work that runs meanwhile is not.
thread_local std::vector<const void*> tInside;

// Marks the calling thread as inside a translation while the scope lasts.
struct Inside {
    explicit Inside(const void* t) : translation(t) { tInside.push_back(t); }
    ~Inside() { std::erase(tInside, translation); }
    const void* translation;
};

bool insideOf(const void* translation) {
    return std::find(tInside.begin(), tInside.end(), translation) != tInside.end();
}

// Sets a flag while the scope lasts.
struct Raised {
    explicit Raised(bool& b) : flag(b) { flag = true; }
    ~Raised() { flag = false; }
    bool& flag;
};

}  // namespace

struct LanguageTranslation::CallUnderWay {
    explicit CallUnderWay(LanguageTranslation& t) : owner(t) { ++owner.underWay_; }
    ~CallUnderWay() {
        if (--owner.underWay_ != 0 || owner.released_.empty()) return;
        auto now = std::move(owner.released_);
        owner.released_.clear();
        for (Released& r : now) owner.close(r);
    }
    LanguageTranslation& owner;
};

LanguageTranslation::~LanguageTranslation() {
    for (Released& r : released_)
        skip([&] {
            if (r.db) r.db->close();
        });
    skip([&] {
        if (db_) db_->close();
    });
}

bool LanguageTranslation::AlwaysAddText() {
    if (alwaysAdd_ == 0) {
        alwaysAdd_ = 2;
        skip([&] {
            if (!bIstEntwicklung(st_)) return;
            const Variant v =
                ReadIniValue(st_, u"Sprache", u"AlwaysAddText", Variant(Text(u"YES")));
            if (upper(v.toText()) == u"YES") alwaysAdd_ = 1;
        });
    }
    return alwaysAdd_ == 1;
}

int16_t LanguageTranslation::configuredLanguage() {
    if (!language_) {
        int16_t n = 0;
        skip([&] {
            const Variant v =
                ReadIniValue(st_, u"Programm Version", u"Sprache", Variant(Text(u"1")));
            n = toInt16(std::fabs(val(v.toText()))).value_or(0);
        });
        language_ = n > 4 ? 0 : n;
    }
    return *language_;
}

Text LanguageTranslation::executableName() {
    if (!executableName_) executableName_ = FileNameOfPath(st_.executablePath, true);
    return *executableName_;
}

size_t LanguageTranslation::remembered() const {
    return rememberedCount_;
}

Text LanguageTranslation::TRT(TextView sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
                              TextView sCustomerText, int32_t lCustomerNo) {
    // A box or an open inside the work would ask for a translation again.
    if (insideOf(this) || isBlank(sText)) return Text(sText);
    const Inside inside(this);
    const CallUnderWay call(*this);

    const bool customer = !sCustomerText.empty() && lCustomerNo >= 1;
    bool wanted = customer;
    skip([&] {
        wanted = wanted || AlwaysAddText() || configuredLanguage() >= 2 ||
                 (!sLanguage.empty() && val(sLanguage) > 1);
    });
    if (!wanted || namesControl(sText)) return Text(sText);

    tryTranslator();
    skip([&] {
        if (sApplication.empty()) sApplication = executableName();
    });

    // Held for the call: an object that ends meanwhile takes it from nobody.
    if (const std::shared_ptr<TranslatorComponent> translator = translator_) {
        Text result(sText);
        skip([&] {
            const Text key = customer ? u"GETKUNDENTRT4GERMAN|" + intToText(lCustomerNo) + u"|" +
                                            Text(sCustomerText)
                                      : Text();
            Text text(sText);
            result = translator->GetTrt(text, sLanguage, sApplication, !AlwaysAddText() || bDontAdd,
                                        key);
        });
        return result;
    }

    bool developer = false;
    skip([&] { developer = bIstEntwicklung(st_); });
    if (developer) {
        skip([&] {
            DeveloperMessage(st_,
                             u"Das Trt wurde gekürzt und wollte mit nachfolgendem Code "
                             u"weiterlaufen!!!!\nBitte Wenke informieren!!!");
        });
        return Text(sText);
    }
    return translateFromDatabase(sText, sLanguage, sApplication, bDontAdd);
}

void LanguageTranslation::tryTranslator() {
    // Asking the bus lets other work run; theirs waits for the answer rather
    // than going on without the component.
    while (creatingTranslator_) st_.platform.clock.sleepMs(10);
    if (translatorTried_) return;
    translatorTried_ = true;
    std::shared_ptr<TranslatorComponent> made;
    bool failed = false;
    {
        const Raised creating(creatingTranslator_);
        failed = skip([&] { made = createTranslatorComponent(st_); }).has_value() || !made;
        if (!failed) skip([&] { made->TransKZ(configuredLanguage()); });
    }
    if (failed) {
        skip([&] {
            DeveloperMessage(st_,
                             Text(u"CreateObject - <") + kTranslatorProgId + u"> - schlug fehl");
        });
        return;
    }
    translator_ = std::move(made);
}

bool LanguageTranslation::openDatabase() {
    if (db_) return true;
    if (dbTried_) return false;
    dbTried_ = true;
    skip([&] { configuredLanguage(); });
    Text dir;
    skip([&] { dir = GetDirectory(st_, u"SYSTEM"); });
    const Text path = dir + kLanguageDbName;
    skip([&] {
        if (existsOnDisk(st_, path)) db_ = OpenDb(st_, path);
    });
    if (!db_) {
        skip([&] { DeveloperMessage(st_, dir + u"Language2.kv3db fehlt!!!"); });
        return false;
    }
    dbChecked_ = 0;
    return true;
}

std::vector<Variant> LanguageTranslation::lookUp(dao::Database& db, TextView sql, int32_t want,
                                                 int32_t& rowsFound) {
    rowsFound = 0;
    std::vector<Variant> values;
    auto rs = db.openRecordset(sql, dao::kOpenSnapshot);
    while (rowsFound < want && !rs->eof()) {
        values.push_back(rs->field(int32_t{0})->value());
        ++rowsFound;
        // A second row is only read for the translation the first lacks.
        if (rowsFound == want || !translationOf(values.back()).empty()) break;
        rs->moveNext();
    }
    rs->close();
    return values;
}

void LanguageTranslation::addText(const std::shared_ptr<dao::Database>& db, TextView key,
                                  const Text& sApplication) {
    const DateParts p = splitDate(st_.platform.clock.now());
    char time[32];
    std::snprintf(time, sizeof time, "%02d/%02d/%02d %02d:%02d:%02d", p.month % 100, p.day % 100,
                  p.year % 100, p.hour % 100, p.minute % 100, p.second % 100);
    const Text sql = u"INSERT INTO Ausgaben (Original,Aktualisierung,ApplicationName) VALUES (" +
                     QuoteText(key) + u",#" + T(time) + u"#," + QuoteText(sApplication) + u")";
    int32_t errNumber = 0;
    std::shared_ptr<dao::Database> target = db;
    ExecuteSql(st_, db->name(), sql, /*exclusive=*/false, target, errNumber);
}

Text LanguageTranslation::translateFromDatabase(TextView sText, Text& sLanguage,
                                                const Text& sApplication, bool bDontAdd) {
    if (!openDatabase() || passesUnchanged(sText)) return Text(sText);
    // Held for the call, as a box inside it lets other work run.
    const std::shared_ptr<dao::Database> db = db_;

    int16_t language = configuredLanguage();
    if (!sLanguage.empty()) {
        const double asked = val(sLanguage);
        if (asked > 1 && asked <= 4) language = toInt16(asked).value_or(language);
    }
    sLanguage = intToText(language);

    Memory& memory = memory_[language];
    if (const auto it = memory.find(sText); it != memory.end()) return it->second;

    // The key: the text without what is put back around its translation.
    const bool spaceBefore = sText.front() == u' ';
    const bool spaceAfter = sText.back() == u' ';
    Text key = trim(sText);
    std::replace(key.begin(), key.end(), u'\'', u' ');
    bool colon = false, ampersand = false;
    Text suffix;
    if (!key.empty() && key.back() == u':') {
        colon = true;
        key.pop_back();
        key = trim(key);
    }
    if (!key.empty() && key.front() == u'&') {
        ampersand = true;
        key.erase(0, 1);
    }
    if (!key.empty() && key.back() == u'!') {
        suffix = u"!";
        key.pop_back();
    }
    if (key.size() > 5 && key.compare(0, 5, u"Preis") == 0 && isNumeric(TextView(key).substr(5))) {
        suffix = key.substr(5);
        key.resize(5);
    }
    std::erase(key, u'&');

    skip([&] {
        if (dbChecked_ == 0) dbChecked_ = endsWithNoCase(db->name(), u"LANGUAGE2.KV3DB") ? -1 : 99;
    });
    const Text variant = umlautVariant(key);
    const bool withVariant = variant != key && dbChecked_ == -1;
    const Text where = withVariant ? u" WHERE Original = " + QuoteText(key) + u" or Original = " +
                                         QuoteText(variant)
                                   : u" WHERE Original =  " + QuoteText(key);

    if (AlwaysAddText() && language <= 1) {
        int32_t rows = 0;
        const Text plain = u" WHERE Original =  " + QuoteText(key);
        skip([&] { lookUp(*db, u"SELECT ID FROM Ausgaben" + plain, 1, rows); });
        if (rows == 0) skip([&] { lookUp(*db, u"SELECT ID FROM Beschriftung" + plain, 1, rows); });
        if (rows == 0 && !bDontAdd) skip([&] { addText(db, key, sApplication); });
        return Text(sText);
    }

    const Text column = u"Uebersetzt" + intToText(language);
    Text translation;
    int32_t rowsFound = 0;
    int32_t rows = 0;
    std::vector<Variant> values;
    if (auto failed = skip([&] {
            values = lookUp(*db, u"SELECT " + column + u" FROM Ausgaben" + where, 2, rows);
        })) {
        skip([&] {
            ShowBox(st_, BoxKind::TranslationFailure,
                    failed->description() + u"\r\nTranslate-Error: " + Text(sText));
        });
    } else {
        rowsFound += rows;
        if (!values.empty()) translation = translationOf(values[0]);
        if (translation.empty() && values.size() > 1) translation = translationOf(values[1]);
    }
    if (translation.empty()) {
        skip([&] {
            values = lookUp(*db, u"SELECT " + column + u" FROM Beschriftung" + where, 1, rows);
            rowsFound += rows;
            if (!values.empty()) translation = translationOf(values[0]);
        });
    }
    if (translation.empty() && language > 2) {
        skip([&] {
            values = lookUp(*db, u"SELECT Uebersetzt2 FROM Ausgaben" + where, 1, rows);
            rowsFound += rows;
            if (!values.empty()) translation = translationOf(values[0]);
        });
    }
    if (rowsFound == 0 && AlwaysAddText() && !bDontAdd)
        skip([&] { addText(db, key, sApplication); });
    if (translation.empty()) return Text(sText);

    // Put back what the key lost, innermost first.
    Text result = translation;
    if (!suffix.empty() && !endsWith(translation, suffix)) result += suffix;
    if (ampersand) result.insert(0, 1, u'&');
    if (colon && !endsWith(translation, u":")) result += u':';
    if (spaceBefore) result.insert(0, 1, u' ');
    if (spaceAfter) result += u' ';

    if (rememberedCount_ >= kMostRemembered) {
        for (Memory& m : memory_) m.clear();
        rememberedCount_ = 0;
    }
    if (memory.emplace(Text(sText), result).second) ++rememberedCount_;
    return result;
}

void LanguageTranslation::close(Released& r) {
    if (r.db) skip([&] { r.db->close(); });
    r.db.reset();
    if (r.freeLocks) skip([&] { FreeLocks(st_); });
    if (r.translator && r.closeTranslator) skip([&] { r.translator->CloseTrtGlobal(); });
    r.translator.reset();
}

void LanguageTranslation::TrtClose(bool bCloseTranslator) {
    // The state starts afresh at once; what it held is closed now, or by the
    // last call under way when others use it (another object's call that
    // waits for the component or shows a box).
    Released r;
    if (db_ || (language_ && *language_ >= 2)) {
        if (db_) {
            r.db = std::move(db_);
            db_.reset();
            // Opened once and closed now: the next need opens it again.
            dbTried_ = false;
            dbChecked_ = 0;
        }
        r.freeLocks = true;
        language_.reset();
    }
    for (Memory& m : memory_) m.clear();
    rememberedCount_ = 0;
    if (translator_) {
        r.translator = std::move(translator_);
        translator_.reset();
        r.closeTranslator = bCloseTranslator;
        translatorTried_ = false;
    }
    if (underWay_ == 0)
        close(r);
    else if (r.db || r.freeLocks || r.translator)
        released_.push_back(std::move(r));
}

void installTranslation(ProcessState& st) {
    st.messages.translation = std::make_shared<LanguageTranslation>(st);
}

}  // namespace adr
