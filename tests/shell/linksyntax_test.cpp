// The text of links: target lists, outside addresses, site-id queries and program links.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/environment.h"
#include "shell/linksyntax.h"

namespace {

TEST(LinkSyntax, TargetListAfterTheLastSemicolon) {
  struct Case {
    const char* link;
    const char* rest;
    const char* targets;
  } cases[] = {
      {"doc.qlx", "doc.qlx", ""},
      {"doc.qlx;screen", "doc.qlx", "screen"},
      {"doc.qlx#a;screen,extern", "doc.qlx#a", "screen,extern"},
      {"a;b.qlx;popup1", "a;b.qlx", "popup1"},
      // The ";" of a character entity is part of the name.
      {"M&uuml;ller.qlx", "M&uuml;ller.qlx", ""},
      {"M&uuml;ller.qlx;screen", "M&uuml;ller.qlx", "screen"},
      {"doc.qlx;", "doc.qlx", ""},
  };
  for (const Case& c : cases) {
    std::string link = c.link;
    EXPECT_EQ(SplitLinkTargets(link), c.targets) << c.link;
    EXPECT_EQ(link, c.rest) << c.link;
  }
}

TEST(LinkSyntax, OutsideAddresses) {
  for (const char* link : {"www.example.org", "HTTP://example.org", "ftp://x", "mailto:a@b.c", "http:x"})
    EXPECT_TRUE(IsOutsideAddress(link)) << link;
  for (const char* link : {"doc.qlx", "https//x", "exe:tool", "xwww.example.org", ""})
    EXPECT_FALSE(IsOutsideAddress(link)) << link;
}

TEST(LinkSyntax, SiteIdQuery) {
  struct Case {
    const char* link;
    const char* id;
    const char* terms;
    const char* anchors;
  } cases[] = {
      {"123", "123", "", ""},
      {"123?haus^garten", "123", "haus^garten", ""},
      {"123?haus#a1", "123", "haus", "#a1"},
      {"123?haus#a1^garten#a2", "123", "haus^garten", "#a1^a2"},
      // After the anchor's "?" come further terms; ":?" keeps its field name.
      {"123?haus#a1?titel:?dach?tor", "123", "haus^titel:dach^tor", "#a1"},
  };
  for (const Case& c : cases) {
    std::string link = c.link, terms, anchors;
    SplitSiteIdQuery(link, terms, anchors);
    EXPECT_EQ(link, c.id) << c.link;
    EXPECT_EQ(terms, c.terms) << c.link;
    EXPECT_EQ(anchors, c.anchors) << c.link;
  }
}

// Only a regular executable inside the program folder is started; a name that leaves the
// folder, a plain file and Windows programs are refused.
TEST(LinkSyntax, ProgramLinksStayInsideTheProgramFolder) {
  QTemporaryDir outer;
  ASSERT_TRUE(outer.isValid());
  namespace fs = std::filesystem;
  const fs::path root = fs::path(outer.path().toStdString()) / "program";
  fs::create_directories(root / "tools");
  const auto write = [](const fs::path& path, bool executable) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  write(root / "tools" / "viewer", true);
  write(root / "readme.txt", false);
  write(root / "setup.exe", true);
  write(root / "run.BAT", true);
  write(root.parent_path() / "outside", true);
  fs::create_symlink(root.parent_path() / "outside", root / "link");
  const std::string dir = root.string() + "/";

  EXPECT_EQ(ResolveProgramLink(dir, "tools/viewer"), (fs::canonical(root) / "tools" / "viewer").string());
  for (const char* name :
       {"readme.txt", "setup.exe", "run.BAT", "../outside", "link", "tools", "missing", "", "tools/../../outside"})
    EXPECT_EQ(ResolveProgramLink(dir, name), "") << name;
  EXPECT_EQ(ResolveProgramLink("", "tools/viewer"), "");
}

// The reader itself and its updater are never started from a page.
TEST(LinkSyntax, ProgramLinksNeverNameTheReaderOrItsUpdater) {
  QTemporaryDir outer;
  ASSERT_TRUE(outer.isValid());
  namespace fs = std::filesystem;
  const fs::path root = fs::path(outer.path().toStdString());
  for (const char* name : {"QL7Q7OnlineUpdate", "ql7q7onlineupdate.sh", "werkzeug"}) {
    std::ofstream(root / name) << "#!/bin/sh\n";
    fs::permissions(root / name, fs::perms::owner_all);
  }
  const std::string dir = root.string() + "/";
  EXPECT_EQ(ResolveProgramLink(dir, "werkzeug"), (fs::canonical(root) / "werkzeug").string());
  EXPECT_EQ(ResolveProgramLink(dir, "QL7Q7OnlineUpdate"), "");
  EXPECT_EQ(ResolveProgramLink(dir, "ql7q7onlineupdate.sh"), "");
  const fs::path self = fs::canonical(plat::ProgramFile());
  EXPECT_EQ(ResolveProgramLink(self.parent_path().string() + "/", self.filename().string()), "");
}

TEST(LinkSyntax, BookFilesForProgramsOutside) {
  EXPECT_EQ(OutsideFileName("handbuch.pdf"), "handbuch.pdf");
  EXPECT_EQ(OutsideFileName("mainbook/docs/plan.pdf#seite2?x"), "plan.pdf");
  EXPECT_EQ(OutsideFileName("..\\..\\etc\\plan.pdf"), "plan.pdf");
  for (const char* link : {"", "docs/", "..", "a/..", "#x"}) EXPECT_EQ(OutsideFileName(link), "") << link;
}

// Only documents and media go to the desktop: the name's extension must be one of theirs
// and the first bytes must be what such a file begins with. Scripts, launchers, programs,
// names that hide their end and files without an extension stay inside.
TEST(LinkSyntax, OnlyDocumentsAndMediaGoToTheDesktop) {
  using namespace std::string_literals;
  const std::string desktopEntry = "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/x'\n";
  const struct {
    std::string name, head;
    bool handed;
  } cases[] = {
      {"plan.pdf", "%PDF-1.4\n", true},
      {"PLAN.PDF", "%PDF-1.7", true},
      {"bild.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, true},
      {"foto.JPG", "\xFF\xD8\xFF\xE0", true},
      {"brief.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", true},
      {"brief.odt", "PK\x03\x04", true},
      {"text.rtf", "{\\rtf1\\ansi", true},
      {"liesmich.txt", "Hallo Welt\n", true},
      {"ton.mp3", "ID3\x03", true},
      {"ton.wav", "RIFF\x24\0\0\0WAVEfmt "s, true},
      {"film.mp4",
       "\0\0\0\x18"
       "ftypmp42"s,
       true},
      {"film.webm", "\x1A\x45\xDF\xA3", true},
      // A known name with other bytes.
      {"plan.pdf", "#!/bin/sh\n", false},
      {"plan.pdf",
       "\x7F"
       "ELF",
       false},
      {"plan.pdf", desktopEntry, false},
      {"bild.png", "png", false},
      {"liesmich.txt", "#!/bin/sh\nrm -rf ~\n", false},
      {"liesmich.txt", desktopEntry, false},
      {"liesmich.txt",
       "\x7F"
       "ELF\x02\x01\x01\0"s,
       false},
      // Names outside the list.
      {"run.py", "print('x')\n", false},
      {"start.sh", "echo\n", false},
      {"start.desktop", desktopEntry, false},
      {"start.desktop\t", desktopEntry, false},
      {"plan.pdf\t", "%PDF-1.4", false},
      {"plan.pdf\n.desktop", "%PDF-1.4", false},
      {"ohneendung", desktopEntry, false},
      {"ohneendung", "%PDF-1.4", false},
      {"setup.exe", "MZ", false},
      {"bild.svg", "<svg>", false},
      {"seite.html", "<html>", false},
      {".pdf", "%PDF-1.4", false},
      {"daten.xyz", "xyz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDesktopDocument(c.name, c.head), c.handed) << c.name << " " << c.head;
}

}  // namespace
