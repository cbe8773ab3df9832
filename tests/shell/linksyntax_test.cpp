// The text of links: target lists, outside addresses, site-id queries and program links.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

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

TEST(LinkSyntax, BookFilesForProgramsOutside) {
  EXPECT_EQ(OutsideFileName("handbuch.pdf"), "handbuch.pdf");
  EXPECT_EQ(OutsideFileName("mainbook/docs/plan.pdf#seite2?x"), "plan.pdf");
  EXPECT_EQ(OutsideFileName("..\\..\\etc\\plan.pdf"), "plan.pdf");
  for (const char* link : {"", "docs/", "..", "a/..", "#x"}) EXPECT_EQ(OutsideFileName(link), "") << link;

  struct Case {
    const char* name;
    const char* head;
    bool executable;
    bool refused;
  } cases[] = {
      {"plan.pdf", "%PDF", false, false},
      {"plan.pdf", "%PDF", true, true},
      {"start.desktop", "[Des", false, true},
      {"run.SH", "echo", false, true},
      {"setup.exe", "MZ", false, true},
      {"plan.pdf",
       "\x7F"
       "ELF",
       false, true},
      {"notes.txt", "#!/b", false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLauncherFile(c.name, c.head, c.executable), c.refused) << c.name;
}

}  // namespace
