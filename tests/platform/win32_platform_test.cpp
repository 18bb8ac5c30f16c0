// The Windows platform as a whole, and what it asks of the system: the
// program's path, the thread's messages, the pointer, the user's locale.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define UNICODE
#include <windows.h>

#include "platform/win32_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/regional_settings.h"
#include "platform/win32_text.h"
#include "platform/win32_url_opener.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "text/convert.h"
#include "text/host_path.h"
#include "text/strings.h"

namespace adr {
namespace {

TEST(Win32Platform, CurrentExecutablePathIsThisProgram) {
    const auto p = currentExecutablePath();
    EXPECT_TRUE(p.is_absolute()) << hostPathUtf8(p);
    EXPECT_TRUE(std::filesystem::is_regular_file(p)) << hostPathUtf8(p);
    EXPECT_TRUE(equalsNoCase(fromHostPath(p.filename()), u"test_platform.exe")) << hostPathUtf8(p);
}

TEST(Win32Platform, FactoryBuildsItFromTheEnvironment) {
    test::TempDir d;
    MapEnvironment env({{"ADRBRIDGE_WINDOWS_DIR", hostPathUtf8(d.path())}});
    const auto host = makeSystemPlatform(env);
    Platform& p = host->platform();
    EXPECT_EQ(p.profile.windowsDirectory(), fromHostPath(d.path()));
    EXPECT_TRUE(p.profile.writeString(u"SYS", u"Netz", u"ja", u"Tenderix.INI"));
    EXPECT_EQ(p.profile.getString(u"SYS", u"Netz", u"", 100, u"Tenderix.INI"), u"ja");
    EXPECT_TRUE(std::filesystem::exists(d.path() / "Tenderix.INI"));
}

// Settings come from the environment: a folder's name outside the ANSI code
// page arrives whole, an empty value is set, a missing one is not.
TEST(Win32Platform, EnvironmentVariablesKeepEveryLetter) {
    const Text value = u"C:\\Grüße\\€ ΑΩ";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ADRBRIDGE_TEST_WIDE", wide(value)));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ADRBRIDGE_TEST_EMPTY", L""));
    ProcessEnvironment env;
    EXPECT_EQ(env.get("ADRBRIDGE_TEST_WIDE"), toUtf8(value));
    EXPECT_EQ(env.get("ADRBRIDGE_TEST_EMPTY"), std::string());
    EXPECT_EQ(env.get("ADRBRIDGE_TEST_UNSET"), std::nullopt);
    const std::wstring longValue(5000, L'x');  // longer than the first buffer
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ADRBRIDGE_TEST_WIDE", longValue.c_str()));
    EXPECT_EQ(env.get("ADRBRIDGE_TEST_WIDE").value_or("").size(), 5000u);
    ::SetEnvironmentVariableW(L"ADRBRIDGE_TEST_WIDE", nullptr);
    ::SetEnvironmentVariableW(L"ADRBRIDGE_TEST_EMPTY", nullptr);
}

TEST(Win32Platform, MessageLoopRunsMessagesAndKeepsTheQuit) {
    Win32MessageLoop loop;
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 1, 2);
    ::PostQuitMessage(7);
    loop.pump();
    MSG msg;
    // The application's message was taken; the quit waits for the real loop.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Win32Platform, PointerIsTheWaitCursorWhileBusy) {
    Win32Screen screen;
    screen.setPointer(pointer::kHourglass);
    EXPECT_EQ(screen.pointer(), pointer::kHourglass);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
    screen.setPointer(pointer::kDefault);
    EXPECT_EQ(screen.pointer(), pointer::kDefault);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST(Win32Platform, UserLocaleWhenNoVariableNamesOne) {
    const std::string name = systemLocaleName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('-'), std::string::npos) << name;
    const RegionalSettings r = regionalSettings(MapEnvironment());
    EXPECT_EQ(r.germanNumbers, isGermanLocale(name)) << name;
    EXPECT_TRUE(
        regionalSettings(MapEnvironment(std::map<std::string, std::string>{{"LANG", "de_DE"}}))
            .germanDates);
}

TEST(Win32UrlOpener, HandsTheUrlToTheOpenerProgram) {
    test::TempDir d;
    const auto out = d.path() / "url.txt";
    // A batch file the shell runs with the URL as its one argument, which
    // it writes as it came.
    d.write("opener.cmd", "@echo %*> \"" + hostPathUtf8(out) + "\"\r\n");
    MapEnvironment env({{"ADRBRIDGE_URL_OPENER", hostPathUtf8(d.path() / "opener.cmd")}});
    Win32UrlOpener opener(env);
    opener.open(u"mailto:info@example.de?subject=Angebot");
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        got = d.read("url.txt");
        if (got.empty()) ::Sleep(20);
    }
    // As one argument, quoted.
    EXPECT_EQ(got.substr(0, got.find_first_of("\r\n")),
              "\"mailto:info@example.de?subject=Angebot\"");
    EXPECT_FALSE(opener.lastFailure());

    env.set("ADRBRIDGE_URL_OPENER", hostPathUtf8(d.path() / "fehlt.exe"));
    EXPECT_EQ(test::errorOf([&] { opener.open(u"mailto:x@y.de"); }), err::kFileNotFound);
    ASSERT_TRUE(opener.lastFailure());
    EXPECT_EQ(opener.lastFailure()->number(), err::kFileNotFound);
}

}  // namespace
}  // namespace adr
