#include "messages/error_report.h"

#include <gtest/gtest.h>

#include "messages/translate.h"
#include "runtime/error_dialog.h"
#include "support/test_platform.h"

namespace adr {
namespace {

using test::TestPlatform;

TEST(ShowError, ShowsErrorTextAndTitleWithRetryCancel) {
    TestPlatform tp;
    std::optional<Error> pending = Error(53);
    tp.ui.answer(mb::kRetry);
    EXPECT_EQ(ShowError(tp.state(), pending, u"\nbeim Kopieren", u"Kopieren   adrbridge"), 4);
    ASSERT_EQ(tp.ui.shown().size(), 1u);
    const auto& box = tp.ui.shown()[0];
    EXPECT_EQ(box.text, u"Fehler 53: File not found\nbeim Kopieren");
    EXPECT_EQ(box.title, u"Kopieren   adrbridge");
    EXPECT_EQ(mb::buttons(box.style), mb::kRetryCancel);
    EXPECT_TRUE(tp.state().messages.suppressedErrorText.empty());
}

TEST(ShowError, CancelledTextIsNotShownAgainUntilAnotherReport) {
    TestPlatform tp;
    std::optional<Error> pending;
    EXPECT_EQ(ShowError(tp.state(), pending, u"A", u""), 2);  // unattended: cancel
    EXPECT_EQ(ShowError(tp.state(), pending, u"A", u""), 2);
    EXPECT_EQ(tp.ui.shown().size(), 1u);
    tp.ui.answer(mb::kRetry);
    EXPECT_EQ(ShowError(tp.state(), pending, u"B", u""), 4);
    EXPECT_EQ(ShowError(tp.state(), pending, u"A", u""), 2);
    EXPECT_EQ(tp.ui.shown().size(), 3u);
}

TEST(ShowError, EmptyTextIsNeverSuppressed) {
    TestPlatform tp;
    std::optional<Error> pending;
    ShowError(tp.state(), pending, u"", u"");
    ShowError(tp.state(), pending, u"", u"");
    EXPECT_EQ(tp.ui.shown().size(), 2u);
}

TEST(ShowError, ErrNoBecomesThePendingError) {
    TestPlatform tp;
    std::optional<Error> pending;
    ShowError(tp.state(), pending, u"x", u"T", false, 53);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->number(), 53);
    EXPECT_EQ(tp.ui.shown()[0].text, u"Fehler 53: File not found\nx");
}

TEST(ShowError, NoVisibleNextMsgReachesTheDialog) {
    TestPlatform tp;
    std::optional<Error> pending;
    bool seen = false;
    struct Probe : ErrorDialog {
        bool& seen;
        Probe(ProcessState& st, bool& s) : ErrorDialog(st), seen(s) {}
        int32_t EMW(const std::optional<Error>&, TextView, TextView) override {
            seen = NoVisibleNextMsg;
            return 4;
        }
    };
    tp.state().messages.errorDialogFactory = [&](ProcessState& st) {
        return std::make_unique<Probe>(st, seen);
    };
    EXPECT_EQ(ShowError(tp.state(), pending, u"x", u"", true), 4);
    EXPECT_TRUE(seen);
}

TEST(ShowError, DialogThatCannotBeCreatedAnswersZero) {
    TestPlatform tp;
    std::optional<Error> pending;
    tp.state().messages.suppressedErrorText = u"alt";
    tp.state().messages.errorDialogFactory = [](ProcessState&) -> std::unique_ptr<ErrorDialog> {
        throw Error(err::kCannotCreateObject);
    };
    EXPECT_EQ(ShowError(tp.state(), pending, u"x", u""), 0);
    EXPECT_TRUE(tp.ui.shown().empty());
    EXPECT_TRUE(tp.state().messages.suppressedErrorText.empty());
}

TEST(ShowBox, ConventionsTable) {
    TestPlatform tp;
    struct Brackets : Translation {
        Text TRT(TextView t, Text&, Text&, bool, TextView, int32_t) override {
            return u"[" + Text(t) + u"]";
        }
        void TrtClose(bool) override {}
        bool AlwaysAddText() override { return false; }
    };
    tp.state().messages.translation = std::make_shared<Brackets>();
    ShowBox(tp.state(), BoxKind::Message, u"Hallo", u"Titel");
    tp.ui.answer(mb::kYes);
    EXPECT_TRUE(AskUserYesNo(tp.state(), u"Senden?"));
    EXPECT_FALSE(AskUserYesNo(tp.state(), u"Senden?"));
    ShowBox(tp.state(), BoxKind::TranslationFailure, u"fehlt");
    ShowBox(tp.state(), BoxKind::Developer, u"intern");
    ShowUserMessage(tp.state(), u"Nachricht");
    const auto& s = tp.ui.shown();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].text, u"[Hallo]");
    EXPECT_EQ(s[0].title, u"[Titel]");
    EXPECT_EQ(s[0].style, 4096 + 64);
    EXPECT_EQ(s[1].text, u"[Senden?]");
    EXPECT_EQ(s[1].title, u"");
    EXPECT_EQ(s[1].style, 4);
    EXPECT_EQ(s[3].text, u"fehlt");
    EXPECT_EQ(s[3].title, u"function TRT");
    EXPECT_EQ(s[3].style, 4096 + 48);
    EXPECT_EQ(s[4].text, u"intern");
    EXPECT_EQ(s[4].title, u"bIstEntwicklung");
    EXPECT_EQ(s[4].style, 4096);
    EXPECT_EQ(s[5].style, 4096 + 64);
}

}  // namespace
}  // namespace adr
