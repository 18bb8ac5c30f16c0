#pragma once
// clsAdrList, the one public class of the automation server: the client's
// properties, showing and closing the address list, and the post-office
// messages that come back from it. Knows nothing of the bus: the post office,
// the clip store, the TakeData sink and the database upgrades are handed in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/clip_store.h"
#include "runtime/post_office.h"
#include "runtime/process_state.h"
#include "text/text.h"
#include "text/variant.h"
#include "upgrade/database_upgrades.h"

namespace adr {

using ClipStoreFactory = std::function<std::unique_ptr<ClipStore>()>;
// The TakeData event towards the client. It may return before the client's
// handler is done; the object's next post-office message waits for it then.
using TakeDataSink = std::function<void(int32_t& eCLIP_StorageArea)>;

struct AdrListServices {
    PostOfficeFactory postOffice;
    ClipStoreFactory clipStore;
    DatabaseUpgrades& upgrades;
};

class ClsAdrList {
  public:
    ClsAdrList(ProcessState& st, AdrListServices services);
    ~ClsAdrList();
    ClsAdrList(const ClsAdrList&) = delete;
    ClsAdrList& operator=(const ClsAdrList&) = delete;

    void setTakeDataSink(TakeDataSink sink) { takeData_ = std::move(sink); }

    // Properties: a put stores the value, a get gives it back.
    const Text& ModulKennung() const { return modulKennung_; }
    void ModulKennung(TextView v);  // also rebuilds InstanceKey
    const Text& DataBasePath() const { return dataBasePath_; }
    void DataBasePath(TextView v) { dataBasePath_ = Text(v); }
    bool DBChangeAllowed() const { return dbChangeAllowed_; }
    void DBChangeAllowed(bool v) { dbChangeAllowed_ = v; }
    int16_t iFlexViewMode_Wanted() const { return iFlexViewMode_Wanted_; }
    void iFlexViewMode_Wanted(int16_t v) { iFlexViewMode_Wanted_ = v; }
    int32_t ISBID_Wanted() const { return isbidWanted_; }
    void ISBID_Wanted(int32_t v) { isbidWanted_ = v; }
    const Text& ObjectKey() const { return objectKey_; }
    void ObjectKey(TextView v) { objectKey_ = Text(v); }
    int32_t PostID() const { return postId_; }
    void PostID(int32_t v) { postId_ = v; }
    const Text& sVerazovAdaParameter() const { return sVerazovAdaParameter_; }
    void sVerazovAdaParameter(TextView v) { sVerazovAdaParameter_ = Text(v); }

    // Methods; none lets a failure out.
    void AdrList_Close();
    void AdrList_CloseAll();
    void AdrList_Refresh(Text& sDataBasePath, std::optional<Text>& sAdrIDList);
    int32_t AdrList_Show(std::optional<int32_t>& lAdrID, std::optional<bool>& bTakeData_Show,
                         std::optional<bool>& bNewForm, std::optional<int32_t>& lBack_Hwnd);
    int32_t AdrList_Show(int32_t lAdrID = 0);
    void AdrList_TakeData_Hide();
    bool CallBack_AdrToClip(int32_t& lMode, Text& sIdList, std::optional<Text>& sD);
    bool CallBack_SendMail(Text& sIdList, std::optional<Variant>& vBack_EMailList,
                           std::optional<Text>& sD);

    // The quoted start parameters of the address list (used by AdrList_Show).
    Text BuildStartParameters(int32_t& lAdrID) const;

    // The PostReceive handler; a failure ends the handling of that message and
    // leaves as an Error.
    void clsPost_PostReceive(PostMessage& m);

    const Text& InstanceStamp() const { return instanceStamp_; }
    const Text& InstanceKey() const { return instanceKey_; }
    bool hasPostOffice() const { return clsPost_ != nullptr; }

  private:
    void connectPost();
    // Posts through clsPost with the constant arguments; gives back the answer (argument 14).
    bool post(TextView keyword, TextView sender, int32_t arg4, TextView target,
              TextView parameter = {});
    static bool mayUpgrade(TextView modulKennung);
    // The start parameters without the surrounding quotes.
    Text startParameterFields(int32_t lAdrID) const;
    Text defaultDataBasePath();

    ProcessState& st_;
    AdrListServices services_;
    TakeDataSink takeData_;

    Text dataBasePath_;
    bool dbChangeAllowed_ = false;
    int16_t iFlexViewMode_Wanted_ = 0;
    int32_t isbidWanted_ = 0;
    Text objectKey_;
    int32_t postId_ = 0;
    Text sVerazovAdaParameter_;
    Text modulKennung_;
    std::unique_ptr<ClipStore> clipStore_;
    Text instanceStamp_;
    Text instanceKey_;
    std::unique_ptr<PostOffice> clsPost_;
    Text lastUpgradedPath_;
};

}  // namespace adr
