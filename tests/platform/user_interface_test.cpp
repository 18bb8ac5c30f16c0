#include "platform/posix_user_interface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace adr {
namespace {

class UiTest : public ::testing::Test {
  protected:
    UiTest() : ui(env) {
        env.set("ADRBRIDGE_UI", "none");
        env.set("ADRBRIDGE_UI_LOG", (d / "ui.log").string());
    }
    test::TempDir d;
    MapEnvironment env;
    PosixUserInterface ui;
};

TEST_F(UiTest, UnattendedDefaults) {
    EXPECT_EQ(ui.mode(), UiMode::None);
    EXPECT_FALSE(ui.visible());
    EXPECT_EQ(ui.messageBox(u"m", u"t", mb::kSystemModal + mb::kInformation), mb::kOk);
    EXPECT_EQ(ui.messageBox(u"q", u"t", mb::kYesNo), mb::kNo);
    EXPECT_EQ(ui.messageBox(u"e", u"t", mb::kRetryCancel + mb::kCritical), mb::kCancel);
    EXPECT_EQ(ui.messageBox(u"o", u"t", mb::kOkCancel), mb::kCancel);
}

TEST_F(UiTest, AnswersConsumedInOrderThenDefaults) {
    env.set("ADRBRIDGE_UI_ANSWERS", "yes, RETRY,bogus,cancel,ok,no");
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kYesNo), mb::kYes);
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kRetryCancel), mb::kRetry);
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kRetryCancel), mb::kCancel);
    EXPECT_EQ(ui.messageBox(u"", u"", 0), mb::kOk);
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kYesNo), mb::kNo);
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kYesNo), mb::kNo);  // queue used up
    // A changed setting starts over.
    env.set("ADRBRIDGE_UI_ANSWERS", "yes");
    EXPECT_EQ(ui.messageBox(u"", u"", mb::kYesNo), mb::kYes);
}

TEST_F(UiTest, EveryBoxIsLoggedAsOneJsonLine) {
    env.set("ADRBRIDGE_UI_ANSWERS", "retry");
    ui.messageBox(u"Datei \"x\"\nnicht gefunden \u017E", u"Kopieren", 4117);
    ui.messageBox(u"zwei", u"", 4);
    EXPECT_EQ(d.read("ui.log"),
              "{\"title\":\"Kopieren\",\"text\":\"Datei \\\"x\\\"\\nnicht gefunden \xC5\xBE\","
              "\"style\":4117,\"answer\":4}\n"
              "{\"title\":\"\",\"text\":\"zwei\",\"style\":4,\"answer\":7}\n");
}

// A text with an unpaired surrogate is logged with U+FFFD in its place and
// never fails the box; control characters are escaped.
TEST_F(UiTest, ALoneSurrogateIsLoggedAsTheReplacementCharacter) {
    Text text = u"a";
    text += static_cast<char16_t>(0xD800);
    text += u"b\u0001";
    Text title(1, static_cast<char16_t>(0xDC00));
    EXPECT_EQ(ui.messageBox(text, title, 0), mb::kOk);
    EXPECT_EQ(d.read("ui.log"),
              "{\"title\":\"\xEF\xBF\xBD\",\"text\":\"a\xEF\xBF\xBD"
              "b\\u0001\","
              "\"style\":0,\"answer\":1}\n");
}

TEST_F(UiTest, AnswerWords) {
    EXPECT_EQ(answerCode("OK"), mb::kOk);
    EXPECT_EQ(answerCode(" yes "), mb::kYes);
    EXPECT_EQ(answerCode("no"), mb::kNo);
    EXPECT_EQ(answerCode("Retry"), mb::kRetry);
    EXPECT_EQ(answerCode("cancel"), mb::kCancel);
    EXPECT_EQ(answerCode("6"), 6);
    EXPECT_EQ(answerCode("vielleicht"), 0);
    EXPECT_EQ(answerCode(""), 0);
}

TEST_F(UiTest, AutoPicksDesktopOnlyWithDisplayAndZenity) {
    env.set("ADRBRIDGE_UI", "auto");
    env.set("PATH", (d / "bin").string());
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    EXPECT_NE(ui.mode(), UiMode::Desktop);
    env.set("DISPLAY", ":0");
    EXPECT_NE(ui.mode(), UiMode::Desktop);  // no zenity on the path
    d.write("bin/zenity", "#!/bin/sh\nexit 0\n");
    ::chmod((d / "bin/zenity").c_str(), 0755);
    EXPECT_EQ(ui.mode(), UiMode::Desktop);
    EXPECT_TRUE(ui.visible());
    env.set("ADRBRIDGE_UI", "terminal");
    EXPECT_EQ(ui.mode(), UiMode::Terminal);
}

TEST_F(UiTest, DesktopAsksZenity) {
    // A stand-in zenity that records its arguments and answers with the exit code in a file.
    d.write(
        "bin/zenity",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/args\"\n"
        "exit $(cat \"$(dirname \"$0\")/code\")\n");
    ::chmod((d / "bin/zenity").c_str(), 0755);
    env.set("PATH", (d / "bin").string());
    env.set("ADRBRIDGE_UI", "desktop");
    d.write("bin/code", "0");
    EXPECT_EQ(ui.messageBox(u"Senden?", u"Mail", mb::kYesNo), mb::kYes);
    d.write("bin/code", "1");
    EXPECT_EQ(ui.messageBox(u"Fehler", u"", mb::kRetryCancel + mb::kCritical), mb::kCancel);
    d.write("bin/code", "0");
    EXPECT_EQ(ui.messageBox(u"<b>Hallo</b>", u"", mb::kCritical), mb::kOk);
    const std::string args = d.read("bin/args");
    EXPECT_NE(args.find("--question\n--ok-label=Ja\n--cancel-label=Nein\n"), std::string::npos);
    EXPECT_NE(args.find("--title=Mail\n--text=Senden?\n"), std::string::npos);
    EXPECT_NE(args.find("--ok-label=Wiederholen"), std::string::npos);
    EXPECT_NE(args.find("--error\n--no-markup\n--title=\n--text=<b>Hallo</b>\n"),
              std::string::npos);
    // zenity failing (no display after all) falls back to the unattended answer.
    d.write("bin/code", "255");
    EXPECT_EQ(ui.messageBox(u"q", u"", mb::kYesNo), mb::kNo);
}

}  // namespace
}  // namespace adr

namespace adr {
namespace {

// The terminal mode on files standing in for the terminal.
struct TerminalUi {
    explicit TerminalUi(const std::string& typed) {
        in = std::tmpfile();
        out = std::tmpfile();
        std::fputs(typed.c_str(), in);
        std::rewind(in);
        env.set("ADRBRIDGE_UI", "terminal");
    }
    ~TerminalUi() {
        std::fclose(in);
        std::fclose(out);
    }
    std::string shown() {
        std::rewind(out);
        std::string s;
        for (int c; (c = std::fgetc(out)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::FILE* in;
    std::FILE* out;
    MapEnvironment env;
};

TEST(TerminalUi, AsksUntilTheAnswerFits) {
    TerminalUi t("vielleicht\nJa\nw\n\n");
    PosixUserInterface ui(t.env, t.in, t.out);
    EXPECT_TRUE(ui.visible());
    EXPECT_EQ(ui.messageBox(u"Senden?", u"Mail", mb::kYesNo), mb::kYes);
    EXPECT_EQ(ui.messageBox(u"Fehler 53", u"", mb::kRetryCancel), mb::kRetry);
    EXPECT_EQ(ui.messageBox(u"Fertig", u"", 0), mb::kOk);
    const std::string s = t.shown();
    EXPECT_NE(s.find("== Mail ==\nSenden?\n[j]a / [n]ein? [j]a / [n]ein? "), std::string::npos);
    EXPECT_NE(s.find("Fehler 53\n[w]iederholen / [a]bbrechen? "), std::string::npos);
}

TEST(TerminalUi, EndOfInputGivesTheDefaultAnswer) {
    TerminalUi t("");
    PosixUserInterface ui(t.env, t.in, t.out);
    EXPECT_EQ(ui.messageBox(u"?", u"", mb::kYesNo), mb::kNo);
    EXPECT_EQ(ui.messageBox(u"!", u"", mb::kRetryCancel), mb::kCancel);
    EXPECT_EQ(ui.messageBox(u".", u"", 0), mb::kOk);
}

}  // namespace
}  // namespace adr
