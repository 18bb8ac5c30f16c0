#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace adr {
namespace {

std::optional<std::string> get(const std::string& file, const char16_t* s, const char16_t* k) {
    const auto v = IniDocument::parse(file).get(s, k);
    if (!v) return std::nullopt;
    return toUtf8(*v);
}

TEST(IniDocumentGet, Table) {
    const std::string file =
        "; Kommentar\r\n"
        "[Datei Verzeichnisse]\r\n"
        "  ADRESSEN =  C:\\Daten  \r\n"
        "Programm=\"C:\\Programme\\\"\r\n"
        "Leer=\r\n"
        "Zitat='a'\r\n"
        "Halb=\"a\r\n"
        "ohne Gleich\r\n"
        ";Auskommentiert=1\r\n"
        "Tab=\twert\t\r\n"
        "[sys]\r\n"
        "Netz=1\r\n"
        "Netz=2\r\n"
        "[SYS]\r\n"
        "Zweite=ja\r\n"
        "[Adr-Center\\ExtendedOptions]\n"
        "Maske=a=b\n"
        "[Debug]\r"
        "DebugON=-1";
    struct Case {
        const char16_t* section;
        const char16_t* key;
        std::optional<std::string> value;
    } cases[] = {
        {u"Datei Verzeichnisse", u"ADRESSEN", "C:\\Daten"},
        {u"DATEI VERZEICHNISSE", u"adressen", "C:\\Daten"},
        {u"Datei Verzeichnisse", u"Programm", "C:\\Programme\\"},
        {u"Datei Verzeichnisse", u"Leer", ""},
        {u"Datei Verzeichnisse", u"Zitat", "a"},
        {u"Datei Verzeichnisse", u"Halb", "\"a"},
        {u"Datei Verzeichnisse", u"ohne Gleich", std::nullopt},
        {u"Datei Verzeichnisse", u"Auskommentiert", std::nullopt},
        {u"Datei Verzeichnisse", u"Tab", "wert"},
        {u"Datei Verzeichnisse", u"Netz", std::nullopt},
        {u"SYS", u"Netz", "1"},  // first section and first key win
        {u"SYS", u"Zweite", std::nullopt},
        {u"Adr-Center\\ExtendedOptions", u"Maske", "a=b"},
        {u"Debug", u"DebugON", "-1"},
        {u"Fehlt", u"x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get(file, c.section, c.key), c.value)
            << toUtf8(c.section) << "/" << toUtf8(c.key);
}

TEST(IniDocumentGet, Windows1252AndUtf8Bom) {
    EXPECT_EQ(get("[S]\r\nOrt=M\xFCnchen \x9E\r\n", u"s", u"ort"), "München \u017E");
    EXPECT_EQ(get("\xEF\xBB\xBF[S]\r\nOrt=M\xC3\xBCnchen\r\n", u"S", u"Ort"), "München");
    // Umlauts in names compare without regard to case too.
    EXPECT_EQ(get("[\xDC"
                  "bersicht]\r\n\xC4nderung=1\r\n",
                  u"übersicht", u"ÄNDERUNG"),
              "1");
}

TEST(IniDocumentGet, GarbageParsesWithoutHarm) {
    const std::string junk("\0\xFF[\r\n=\r\n[]\r\n]=[\r\n\x81\x8D=x", 22);
    EXPECT_EQ(get(junk, u"", u"x"), std::nullopt);
    EXPECT_EQ(IniDocument::parse(junk).serialize(), junk);
}

TEST(IniDocumentSet, ChangesOnlyTheLineConcerned) {
    const std::string before =
        "; Kopf\r\n[SYS]\r\nNETZ = alt\r\n; Mitte\r\nZugriff_Slow=2\r\n\r\n[Debug]\nDebugON=0\n";
    IniDocument d = IniDocument::parse(before);
    d.set(u"sys", u"Netz", u"neu");
    EXPECT_EQ(
        d.serialize(),
        "; Kopf\r\n[SYS]\r\nNETZ=neu\r\n; Mitte\r\nZugriff_Slow=2\r\n\r\n[Debug]\nDebugON=0\n");
}

TEST(IniDocumentSet, AddsKeyAtEndOfSectionAndNewSectionAtEnd) {
    IniDocument d = IniDocument::parse("[A]\r\nx=1\r\n\r\n[B]\r\ny=2");
    d.set(u"A", u"z", u"3");
    d.set(u"C", u"Ort", u"Köln \u017E");
    d.set(u"B", u"w", u"4");
    EXPECT_EQ(d.serialize(),
              "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\nw=4\r\n[C]\r\nOrt=K\xF6ln \x9E\r\n");
}

TEST(IniDocumentSet, EmptyFileAndUtf8FileStayTheirKind) {
    IniDocument d = IniDocument::parse("");
    d.set(u"SYS", u"Zugriff_Slow", u"1");
    EXPECT_EQ(d.serialize(), "[SYS]\r\nZugriff_Slow=1\r\n");
    IniDocument u = IniDocument::parse("\xEF\xBB\xBF[S]\nk=v\n");
    u.set(u"S", u"Ort", u"Köln");
    EXPECT_EQ(u.serialize(), "\xEF\xBB\xBF[S]\nk=v\nOrt=K\xC3\xB6ln\n");
}

TEST(IniDocumentSet, ValidNames) {
    EXPECT_TRUE(IniDocument::validSection(u"Adr-Center\\ExtendedOptions"));
    EXPECT_FALSE(IniDocument::validSection(u""));
    EXPECT_FALSE(IniDocument::validSection(u"a]b"));
    EXPECT_FALSE(IniDocument::validSection(u"a\nb"));
    EXPECT_TRUE(IniDocument::validKey(u"Zugriff_Slow"));
    EXPECT_FALSE(IniDocument::validKey(u"a=b"));
    EXPECT_FALSE(IniDocument::validKey(u" "));
    EXPECT_FALSE(IniDocument::validKey(u"[x"));
    EXPECT_TRUE(IniDocument::validValue(u"a=b;c"));
    EXPECT_FALSE(IniDocument::validValue(u"1\r\n[SYS]"));
}

}  // namespace
}  // namespace adr

namespace adr {
namespace {

TEST(IniDocumentSet, OtherLinesKeepTheirBytesEvenWhenNotValidText) {
    const std::string before = "\xEF\xBB\xBF[S]\nkaputt=\xFF\xC3\nk=alt\n";
    IniDocument d = IniDocument::parse(before);
    d.set(u"S", u"k", u"neu");
    EXPECT_EQ(d.serialize(), "\xEF\xBB\xBF[S]\nkaputt=\xFF\xC3\nk=neu\n");
}

TEST(IniDocumentSet, NameOutsideCodePageMatchesWhatWasWritten) {
    IniDocument d = IniDocument::parse("");
    d.set(u"S", u"Schlüssel\u4E2D", u"1");
    d.set(u"S", u"Schlüssel\u4E8C", u"2");  // stored as the same name, as on Windows
    EXPECT_EQ(d.serialize(), "[S]\r\nSchl\xFCssel?=2\r\n");
    EXPECT_EQ(d.get(u"s", u"SCHLÜSSEL\u4E2D"), Text(u"2"));
}

}  // namespace
}  // namespace adr
