#include "server/cls_adr_list.h"

#include <cstdio>

#include "config/debug_log.h"
#include "config/developer.h"
#include "config/directories.h"
#include "files/exists.h"
#include "messages/translate.h"
#include "server/adr_to_clip.h"
#include "server/replace_if_not_empty.h"
#include "server/send_mail.h"
#include "server/start_command_line.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {

namespace {

constexpr char16_t kDefaultDbName[] = u"ADRESSEN.KV3DB";
constexpr char16_t kDefaultDbKey[] = u"ADRESSEN";
constexpr char16_t kAdrCenterExe[] = u"AdrCenter.exe";
constexpr char16_t kAddrBridgeTopic[] = u"kv_AddrBridge";
constexpr char16_t kDbPathTopic[] = u"kv_DB_Path";
constexpr char16_t kGeneralTopic[] = u"ALLG";
constexpr char16_t kListClosed[] = u"ADRLIST_CLOSED";
constexpr char16_t kSenderPick[] = u"21";
constexpr char16_t kSenderClosing[] = u"kv_Adr_Closing";
constexpr char16_t kAdrSql[] = u"SELECT * FROM ADR";

// "hhmmssss": hour, minute, then the second written twice.
Text stampOf(double now) {
    const DateParts p = splitDate(now);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d", p.hour % 100, p.minute % 100, p.second % 100,
                  p.second % 100);
    return T(buf);
}

}  // namespace

ClsAdrList::ClsAdrList(ProcessState& st, AdrListServices services)
    : st_(st), services_(std::move(services)) {
    skip([&] { connectPost(); });
    skip([&] { instanceStamp_ = stampOf(st_.platform.clock.now()); });
}

ClsAdrList::~ClsAdrList() {
    skip([&] {
        if (clsPost_) clsPost_->setReceiver({});
        clsPost_.reset();
    });
    skip([&] {
        if (!clipStore_) return;
        int32_t area = clip::kAreaDefault;
        clipStore_->ResetArea(area);
        clipStore_.reset();
    });
    skip([&] { TrtClose(st_, /*bCloseTranslator=*/false); });
    skip([&] { st_.platform.loop.pump(); });
}

void ClsAdrList::connectPost() {
    if (!services_.postOffice) return;
    clsPost_ = services_.postOffice();
    if (!clsPost_) return;
    clsPost_->setReceiver([this](PostMessage& m) {
        // The post office gets no result from its receivers: a failure ends this
        // message's handling (no TakeData names an area that lacks the pick)
        // and is reported where an operator finds it.
        if (auto e = skip([&] { clsPost_PostReceive(m); })) {
            skip([&] {
                ReportLostWork(st_, T("PostReceive ") + m.target + u" for " + instanceKey_ +
                                        u": error " + intToText(e->number()) + u": " +
                                        e->description());
            });
        }
    });
}

void ClsAdrList::ModulKennung(TextView v) {
    modulKennung_ = Text(v);
    instanceKey_ = modulKennung_ + u"[" + instanceStamp_;
}

bool ClsAdrList::post(TextView keyword, TextView sender, int32_t arg4, TextView target,
                      TextView parameter) {
    if (!clsPost_) throw Error(err::kObjectRequired);
    PostMessage m;
    m.sender = Text(sender);
    m.postId = postId_;
    m.arg4 = arg4;
    m.target = Text(target);
    m.parameter = Text(parameter);
    m.value = Variant(Text(keyword));
    clsPost_->PostSend(m);
    return m.answer;
}

void ClsAdrList::AdrList_Close() {
    skip([&] {
        DeveloperMessage(
            st_, T("AdrList_Close: Möglichst nicht aufrufen - User soll die Adresssen schließen"));
    });
    skip([&] { post(post::kClose, modulKennung_, 0, u""); });
}

void ClsAdrList::AdrList_CloseAll() {
    skip([&] {
        if (PostID() == 0) PostID(9999);
    });
    skip([&] { post(post::kCloseAll, post::kAdrBridge, 0, u""); });
}

void ClsAdrList::AdrList_Refresh(Text&, std::optional<Text>&) {}

void ClsAdrList::AdrList_TakeData_Hide() {}

bool ClsAdrList::CallBack_AdrToClip(int32_t& lMode, Text& sIdList, std::optional<Text>&) {
    skip([&] { ReplaceIfNotEmpty(sIdList, Text(1, kSeparator), u",", Compare::Text); });
    skip([&] {
        if (sIdList.find(u';') != Text::npos) lMode = 1;
    });
    bool result = false;
    skip([&] {
        if (lMode == 0)
            result = AdrToClipAddresses(st_, dataBasePath_, sIdList);
        else if (lMode == 1)
            result = AdrToClipContacts(st_, dataBasePath_, sIdList);
    });
    return result;
}

bool ClsAdrList::CallBack_SendMail(Text& sIdList, std::optional<Variant>& vBack_EMailList,
                                   std::optional<Text>&) {
    skip([&] { ReplaceIfNotEmpty(sIdList, Text(1, kSeparator), u",", Compare::Text); });
    Text want = vBack_EMailList ? u"WANT" : u"";
    bool result = false;
    skip([&] { result = SendMailToIds(st_, dataBasePath_, sIdList, want); });
    if (vBack_EMailList) vBack_EMailList = Variant(want);
    return result;
}

Text ClsAdrList::startParameterFields(int32_t lAdrID) const {
    const Text s(1, kSeparator);
    return instanceKey_ + s + intToText(lAdrID) + s + dataBasePath_ + s +
           intToText(iFlexViewMode_Wanted_) + s + intToText(isbidWanted_) + s + modulKennung_;
}

Text ClsAdrList::BuildStartParameters(int32_t& lAdrID) const {
    return u"\"" + startParameterFields(lAdrID) + u"\"";
}

bool ClsAdrList::mayUpgrade(TextView modul) {
    return modul.empty() || equalsNoCase(modul, u"LOADER") || equalsNoCase(modul, u"DIVURUDOD") ||
           startsWithNoCase(modul, u"OFFICE") || startsWithNoCase(modul, u"PROJEKT");
}

Text ClsAdrList::defaultDataBasePath() {
    return GetDirectory(st_, kDefaultDbKey, /*quiet=*/false, /*dotNet=*/false) + kDefaultDbName;
}

int32_t ClsAdrList::AdrList_Show(int32_t lAdrID) {
    std::optional<int32_t> id = lAdrID, hwnd;
    std::optional<bool> takeDataShow, newForm;
    return AdrList_Show(id, takeDataShow, newForm, hwnd);
}

int32_t ClsAdrList::AdrList_Show(std::optional<int32_t>& lAdrID, std::optional<bool>&,
                                 std::optional<bool>&, std::optional<int32_t>&) {
    int32_t adrId = lAdrID.value_or(0);
    skip([&] {
        if (!clsPost_) connectPost();
    });
    if (!clsPost_) return 0;

    bool running = false;
    skip([&] {
        running = post(post::kIfRunning, post::kAdrBridge, post::kToAdrCenter, post::kAdrCenter);
    });
    skip([&] {
        if (upper(dataBasePath_) == kDefaultDbName) DataBasePath(defaultDataBasePath());
    });
    skip([&] {
        if (dataBasePath_.empty()) DataBasePath(defaultDataBasePath());
    });

    if (running) {
        skip([&] { DebugLog(st_, T("Adrcenter.exe läuft schon")); });
        skip([&] {
            post(post::kStartShow, instanceKey_, post::kToAdrCenter, post::kAdrCenter,
                 BuildStartParameters(adrId));
        });
        return 0;
    }

    skip([&] {
        if (!mayUpgrade(modulKennung_) || upper(dataBasePath_) == lastUpgradedPath_) return;
        skip([&] {
            Text version;
            services_.upgrades.KV_CONFIG_Konvertierung(st_, /*checkVersion=*/true, version,
                                                       /*force=*/false,
                                                       /*replaceUnopenable=*/false);
        });
        skip([&] {
            Text unused;
            services_.upgrades.AdrTab_Konvertierung(st_, dataBasePath_, unused, /*force=*/false,
                                                    /*thorough=*/false);
        });
        lastUpgradedPath_ = upper(dataBasePath_);
    });
    skip([&] { DebugLog(st_, u"**** AdrBridge ****"); });
    Text exe;
    skip([&] { exe = GetEXEmitPfad(st_, kAdrCenterExe); });
    bool found = false;
    skip([&] {
        bool quick = false;
        found = Uexist(st_, exe, /*bDir=*/false, /*bLocalOnly=*/false, quick);
    });
    skip([&] { DebugLog(st_, found ? T(":-) gefunden: ") + exe : T(":-( nicht gefunden")); });
    // The command line carries the parameters of BuildStartParameters as one
    // argument whatever the client's values hold.
    Text parameters;
    skip([&] { parameters = startParameterFields(adrId); });
    skip([&] { DebugLog(st_, u"Shell " + exe); });
    skip([&] { st_.platform.launcher.start(startCommandLine(exe, parameters)); });
    return 0;
}

void ClsAdrList::clsPost_PostReceive(PostMessage& m) {
    const Text value = m.keyword();
    if (m.sender == post::kAdrBridge) return;

    bool office = false;
    const bool closing = m.target == kGeneralTopic && value == kListClosed;
    if (closing) {
        if (upper(m.parameter) != upper(instanceKey_)) return;
        office = left(modulKennung_, 6) == u"Office";
    }

    if (equalsNoCase(m.target, kAddrBridgeTopic) || office) {
        if (!m.parameter.empty()) {
            m.parameter = replace(m.parameter, u"\"", u"");
            if (upper(trim(m.parameter)) != upper(trim(instanceKey_))) return;
        }
        if (!clipStore_) {
            if (services_.clipStore) clipStore_ = services_.clipStore();
            if (!clipStore_) throw Error(err::kCannotCreateObject);
        }
        int32_t area = clip::kAreaAdrList;
        clipStore_->ResetArea(area);
        if (office) {
            clipStore_->SetSender(kSenderClosing);
        } else {
            clipStore_->SetSender(kSenderPick);
            clipStore_->SetDatabasePath(dataBasePath_);
            clipStore_->SetSql(kAdrSql);
            ReplaceIfNotEmpty(m.idList, u",", Text(1, kSeparator), Compare::Text);
            clipStore_->SetIdList(m.idList);
        }
        clipStore_->WriteArea(area);
        if ((!m.idList.empty() || office) && takeData_) {
            int32_t event = clip::kAreaAdrList;
            takeData_(event);
        }
    }

    // A Null path cannot become text: that step is skipped and the path stays.
    if (m.target == kDbPathTopic && upper(m.parameter) == upper(instanceKey_) &&
        !(m.value && m.value->isNull()))
        DataBasePath(value);
}

}  // namespace adr
