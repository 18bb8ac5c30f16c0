// State, properties and the small members of clsAdrList.

#include "adr_list_fixture.h"

namespace adr::test {
namespace {

TEST_F(AdrListTest, InstanceKeyJoinsModuleAndConstructionStamp) {
    tp.clock.set(makeDate({2026, 12, 12, 9, 5, 7}));
    auto o = make();
    EXPECT_EQ(o->InstanceStamp(), u"09050707");
    EXPECT_EQ(o->InstanceKey(), u"");  // until ModulKennung is put

    o->ModulKennung(u"KOSTEN");
    EXPECT_EQ(o->InstanceKey(), u"KOSTEN[09050707");

    tp.clock.set(makeDate({2026, 12, 12, 23, 59, 58}));  // later puts keep the stamp
    o->ModulKennung(u"LOADER");
    EXPECT_EQ(o->InstanceKey(), u"LOADER[09050707");
    EXPECT_EQ(o->ModulKennung(), u"LOADER");
}

TEST_F(AdrListTest, PropertiesStartEmptyAndGiveBackWhatWasPut) {
    auto o = make();
    EXPECT_EQ(o->DataBasePath(), u"");
    EXPECT_FALSE(o->DBChangeAllowed());
    EXPECT_EQ(o->iFlexViewMode_Wanted(), 0);
    EXPECT_EQ(o->ISBID_Wanted(), 0);
    EXPECT_EQ(o->ObjectKey(), u"");
    EXPECT_EQ(o->PostID(), 0);
    EXPECT_EQ(o->sVerazovAdaParameter(), u"");
    EXPECT_EQ(o->ModulKennung(), u"");

    o->DataBasePath(u"C:\\Daten\\Ä.KV3DB");
    o->DBChangeAllowed(true);
    o->iFlexViewMode_Wanted(-3);
    o->ISBID_Wanted(2147483647);
    o->ObjectKey(u"obj\u017E1");
    o->PostID(-17);
    o->sVerazovAdaParameter(u"x y");
    EXPECT_EQ(o->DataBasePath(), u"C:\\Daten\\Ä.KV3DB");
    EXPECT_TRUE(o->DBChangeAllowed());
    EXPECT_EQ(o->iFlexViewMode_Wanted(), -3);
    EXPECT_EQ(o->ISBID_Wanted(), 2147483647);
    EXPECT_EQ(o->ObjectKey(), u"obj\u017E1");
    EXPECT_EQ(o->PostID(), -17);
    EXPECT_EQ(o->sVerazovAdaParameter(), u"x y");
    EXPECT_TRUE(hub.sent.empty());  // puts post nothing
}

TEST_F(AdrListTest, CloseAllPostsWithPostIdAndDefaultsItTo9999) {
    struct Case {
        int32_t before, posted;
    };
    for (const Case c : {Case{0, 9999}, Case{17, 17}}) {
        hub.sent.clear();
        auto o = make();
        o->ModulKennung(u"KOSTEN");
        o->PostID(c.before);
        o->AdrList_CloseAll();
        ASSERT_EQ(hub.sent.size(), 1u);
        const PostMessage& m = hub.sent[0];
        EXPECT_EQ(m.keyword(), u"CLOSEALL");
        EXPECT_EQ(m.sender, u"ADRBRIDGE");
        EXPECT_EQ(m.target, u"");
        EXPECT_EQ(m.arg4, 0);
        EXPECT_EQ(m.postId, c.posted);
        EXPECT_EQ(o->PostID(), c.posted);
        EXPECT_EQ(m.parameter, u"");
        EXPECT_EQ(m.arg1, 0);
        EXPECT_EQ(m.arg7, 1);
        EXPECT_TRUE(m.arg15);
    }
}

TEST_F(AdrListTest, ClosePostsUnderTheModuleWithoutDialogOnUsersMachines) {
    auto o = make();
    o->ModulKennung(u"KOSTEN");
    o->PostID(5);
    o->AdrList_Close();
    EXPECT_TRUE(tp.ui.shown().empty());
    ASSERT_EQ(hub.sent.size(), 1u);
    EXPECT_EQ(hub.sent[0].keyword(), u"CLOSE");
    EXPECT_EQ(hub.sent[0].sender, u"KOSTEN");  // the module, not the instance key
    EXPECT_EQ(hub.sent[0].target, u"");
    EXPECT_EQ(hub.sent[0].arg4, 0);
    EXPECT_EQ(hub.sent[0].postId, 5);
}

TEST_F(AdrListTest, CloseWarnsTheDeveloperFirst) {
    std::ofstream(tp.windowsDir() / "adrbridge-developer-machine") << "";
    auto o = make();
    o->AdrList_Close();
    ASSERT_EQ(tp.ui.shown().size(), 1u);
    EXPECT_EQ(tp.ui.shown()[0].title, u"bIstEntwicklung");
    EXPECT_EQ(tp.ui.shown()[0].text,
              T("AdrList_Close: Möglichst nicht aufrufen - User soll die Adresssen schließen"));
    EXPECT_EQ(tp.ui.shown()[0].style, 4096);
    EXPECT_EQ(hub.sentWith(u"CLOSE").size(), 1u);
}

TEST_F(AdrListTest, AFailingPostOfficeReachesNoClient) {
    hub.failSend = true;
    auto o = make();
    o->AdrList_Close();
    o->AdrList_CloseAll();
    EXPECT_EQ(o->PostID(), 9999);
    EXPECT_EQ(o->AdrList_Show(3), 0);
}

TEST_F(AdrListTest, RefreshHideAndTheCallbacksChangeNothing) {
    auto o = make();
    o->DataBasePath(u"C:\\x.KV3DB");
    Text path = u"C:\\other.KV3DB";
    std::optional<Text> ids = u"1,2";
    o->AdrList_Refresh(path, ids);
    o->AdrList_TakeData_Hide();
    int32_t mode = 1;
    Text idList = u"1,2";
    std::optional<Text> sD;
    std::optional<Variant> mails;
    EXPECT_FALSE(o->CallBack_AdrToClip(mode, idList, sD));
    EXPECT_FALSE(o->CallBack_SendMail(idList, mails, sD));
    EXPECT_EQ(path, u"C:\\other.KV3DB");
    EXPECT_EQ(ids, u"1,2");
    EXPECT_EQ(o->DataBasePath(), u"C:\\x.KV3DB");
    EXPECT_TRUE(hub.sent.empty());
    EXPECT_TRUE(takeData.empty());
}

TEST_F(AdrListTest, StartParametersJoinTheStateWithSeparatorsInQuotes) {
    auto o = make();
    int32_t id = 0;
    EXPECT_EQ(o->BuildStartParameters(id), u"\"" + joined({"", "0", "", "0", "0", ""}) + u"\"");

    o->ModulKennung(u"KOSTEN");
    o->DataBasePath(u"C:\\Daten\\ADRESSEN.KV3DB");
    o->iFlexViewMode_Wanted(2);
    o->ISBID_Wanted(-40);
    id = 1234;
    EXPECT_EQ(
        o->BuildStartParameters(id),
        u"\"" +
            joined({"KOSTEN[10301515", "1234", "C:\\Daten\\ADRESSEN.KV3DB", "2", "-40", "KOSTEN"}) +
            u"\"");
}

TEST_F(AdrListTest, EndingDisconnectsThePostOfficeAndRunsTheMessageLoopOnce) {
    auto o = make();
    EXPECT_EQ(hub.connected(), 1u);
    const int pumps = tp.loop.pumps();
    o.reset();
    EXPECT_EQ(hub.connected(), 0u);
    EXPECT_EQ(tp.loop.pumps(), pumps + 1);
}

}  // namespace
}  // namespace adr::test
