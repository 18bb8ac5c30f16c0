#include "server/send_mail.h"

#include <vector>

#include "config/debug_log.h"
#include "db/connection.h"
#include "db/sql.h"
#include "messages/translate.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/number.h"

namespace adr {
namespace {

std::vector<TextView> elementsOf(TextView list) {
    std::vector<TextView> out;
    size_t from = 0;
    for (;;) {
        const size_t at = list.find(u',', from);
        out.push_back(list.substr(from, at == TextView::npos ? TextView::npos : at - from));
        if (at == TextView::npos) return out;
        from = at + 1;
    }
}

// The leading number of a text rounded to 32 bits; 6 when it does not fit.
int32_t leadingId(TextView t) {
    const auto n = toInt32(val(t));
    if (!n) throw Error(err::kOverflow);
    return *n;
}

}  // namespace

Text mailtoUrl(TextView addresses) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "mailto:";
    for (const unsigned char c : toUtf8(addresses)) {
        const bool plain = c > 0x20 && c < 0x7F && c != '?' && c != '&' && c != '#' && c != '%';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return fromUtf8(url);
}

void OpenMailClient(ProcessState& st, Text& addresses, int32_t) {
    if (addresses.empty()) addresses = TRT(st, u"Adresse");
    st.platform.urlOpener.open(mailtoUrl(addresses));
}

bool SendMailToIds(ProcessState& st, TextView path, TextView idList, Text& want) {
    bool wanted = false;
    if (want == u"WANT") {
        wanted = true;
        want.clear();
    }
    if (idList.empty()) return false;
    const bool contacts = idList.find(u';') != TextView::npos;
    const Text column = contacts ? u"SB_Email" : u"Email";

    std::shared_ptr<dao::Database> db;
    skip([&] { db = OpenDb(st, path); });
    if (!db) return false;

    int32_t selected = 0, withMail = 0;
    Text list;
    for (const TextView element : elementsOf(idList)) {
        if (!element.empty()) ++selected;
        skip([&] {
            Text sql;
            if (contacts) {
                const size_t semicolon = element.find(u';');
                if (semicolon == TextView::npos) return;
                sql = u"Select SB_EMail from SB where SB_ID = " +
                      intToText(leadingId(element.substr(semicolon + 1)));
            } else {
                sql = u"Select EMail from Adr where ID = " + intToText(leadingId(element));
            }
            Variant mail;
            int32_t errNumber = 0;
            const int32_t count = GetSqlValues(st, db, path, sql, column, mail, errNumber,
                                               /*stayOnLast=*/false, /*countAll=*/true);
            if (count > 0 && !mail.toText().empty()) {
                ++withMail;
                list += u";" + mail.toText();
            }
        });
    }
    if (!list.empty()) list.erase(0, 1);

    if (list.empty() || withMail != selected) {
        int answer = 0;
        skip([&] {
            const Text text = TRT(st, u"Ausgewählte Adressen: ") + intToText(selected) + u"\r\n" +
                              TRT(st, u"Adressen mit Email-Eintrag: ") + intToText(withMail) +
                              u"\r\n\r\n" + TRT(st, u"Dennoch senden?");
            answer = st.platform.ui.messageBox(text, TRT(st, u"Rufe Email-Client..."),
                                               mb::kSystemModal + mb::kYesNo);
        });
        if (answer != mb::kYes) return false;  // the database is released unclosed
    }
    const bool result = selected > 0;
    if (wanted)
        want = list;
    else if (const auto failed = skip([&] { OpenMailClient(st, list, 0); }))
        skip([&] { DebugLog(st, u"OpenMailClient: " + failed->description()); });
    CloseDb(st, db);
    return result;
}

}  // namespace adr
