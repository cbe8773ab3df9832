/*
 * These tests drive TDriveMonitor::Locate, which turns a file name from a book into a path on a
 * mounted volume, and ask the reader for the medium if none holds it. Fake volumes are real
 * folders listed in TFakeVolumes, and TFakePrompt replaces both the window and the clock, so
 * dialogs lasting seconds run at once. During a wait the prompt calls a script that may mount a
 * volume, abort the dialog or send a nested request. Prompt, factory and tools pointers are
 * global, so a test that sets one to a local object resets it before it ends.
 */
#include "library/bookfiles/drivemonitor_volumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/logging.h"
#include "core/settings.h"
#include "library/bookfiles/containerreader.h"
#include "platform/files.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using plat::TDriveType;

// The monitor is given a pointer to this object, so a test can change the list between two
// requests or while a dialog waits, and the next search sees the change.
struct TFakeVolumes : plat::IVolumeSource {
  std::vector<plat::TVolume> volumes;
  std::vector<plat::TVolume> MountedVolumes() override { return volumes; }
  void Add(const std::string& root, const std::string& label, TDriveType type) {
    plat::TVolume volume;
    volume.root = root;
    volume.label = label;
    volume.type = type;
    volumes.push_back(volume);
  }
  void Clear() { volumes.clear(); }
};

// A folder standing for a mounted volume, holding the given files.
std::string MakeVolume(const std::string& name, const std::vector<std::string>& files) {
  // The root must end with a separator, because file names are appended to it by plain
  // concatenation, here and in the expected paths.
  std::string root = quilltest::SubFolder("volumes/" + name);
  for (const std::string& file : files) {
    std::filesystem::create_directories(std::filesystem::path(root + file).parent_path());
    quilltest::WriteFile(root + file, "data of " + name);
  }
  return root;
}

struct TFakePrompt;

// Holds no state of its own: everything goes to the prompt, so that the texts and times can still
// be checked after the dialog has destroyed its window.
struct TFakeWindow : ICDMonWindow {
  explicit TFakeWindow(TFakePrompt& host) : host(host) {}
  ~TFakeWindow() override;
  void SetCaption(const std::string& text) override;
  void SetInsertText(const std::string& text) override;
  void SetAnimationText(const std::string& text) override;
  void ShowModal() override;
  void Hide() override;
  TFakePrompt& host;
};

// Answers the media locator's questions. Time stands still except while the dialog
// waits: each wait moves the clock to the time asked for and then runs the script.
struct TFakePrompt : IMediaPrompt {
  std::unique_ptr<ICDMonWindow> CreateCDMonWindow(TfCDMonDlg&) override {
    ++windows;
    // Script times and closedAfter count from this moment, so a second dialog starts again at
    // zero.
    opened = now;
    return std::make_unique<TFakeWindow>(*this);
  }
  void WaitForMessages(TfCDMonDlg& form, BusyClock::time_point until) override {
    // The clock moves only through waits, so a dialog that nothing closes would loop for good. A
    // wait with no deadline, or one more than 10 minutes after opening, fails the test and aborts
    // the dialog.
    if (until == BusyClock::time_point::max() || until - opened > 10min) {
      ADD_FAILURE() << "the dialog waits without end";
      form.btAbortClick();
      return;
    }
    // The clock moves before the script runs, so what the script does at 4000 ms is in place when
    // the dialog goes on at that time.
    now = until;
    if (duringWait) duringWait(form, std::chrono::duration_cast<std::chrono::milliseconds>(now - opened));
  }
  BusyClock::time_point Now() const override { return now; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  // The tests look only at differences from opened, not at this start value.
  BusyClock::time_point now{std::chrono::hours(1)};
  BusyClock::time_point opened;
  std::function<void(TfCDMonDlg&, std::chrono::milliseconds elapsed)> duringWait;
  int windows = 0;
  int windowsFreed = 0;
  bool visible = false;
  std::string caption;
  std::string insertText;
  std::vector<std::string> labelTexts;  // what lbAnm showed, in order
  std::vector<std::string> messages;
  // Written by Hide, and so stays at zero as long as no window has been hidden.
  std::chrono::milliseconds closedAfter{0};
};

TFakeWindow::~TFakeWindow() { ++host.windowsFreed; }
void TFakeWindow::SetCaption(const std::string& text) { host.caption = text; }
void TFakeWindow::SetInsertText(const std::string& text) { host.insertText = text; }
void TFakeWindow::SetAnimationText(const std::string& text) { host.labelTexts.push_back(text); }
void TFakeWindow::ShowModal() { host.visible = true; }
void TFakeWindow::Hide() {
  host.visible = false;
  host.closedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(host.now - host.opened);
}

std::string Native(const std::string& path1252) { return plat::NativePath(path1252); }

// A drive is cut off only at the very start of the name, together with the backslash after it. The
// colon inside "/mnt/a:b" is part of a folder name and stays.
TEST(MediaLocator, NameWithoutDrive) {
  EXPECT_EQ(TDriveMonitor::WithoutDrive("D:\\daten\\teil2.dat"), "daten\\teil2.dat");
  EXPECT_EQ(TDriveMonitor::WithoutDrive("daten\\teil2.dat"), "daten\\teil2.dat");
  EXPECT_EQ(TDriveMonitor::WithoutDrive("/mnt/a:b/teil2.dat"), "/mnt/a:b/teil2.dat");
  EXPECT_EQ(TDriveMonitor::WithoutDrive("D:"), "");
}

// Each case mounts a few volumes and names the one that must win. In "roots in order" cd-b is
// listed first, yet cd-a wins because its root sorts first. In "the label first" cd-b wins against
// that order, as its label "disk2" matches the wanted "DISK2" without regard to case.
TEST(MediaLocator, SearchOrderOfTheDrives) {
  struct Drive {
    const char* name;
    TDriveType type;
    const char* label;
    bool holdsFile;
  };
  struct Case {
    const char* what;
    std::vector<Drive> drives;
    const char* winner;  // empty: not found
  } cases[] = {
      {"CD-ROM before fixed", {{"fix", TDriveType::Fixed, "", true}, {"cd", TDriveType::CDRom, "", true}}, "cd"},
      {"fixed before network", {{"net", TDriveType::Remote, "", true}, {"fix", TDriveType::Fixed, "", true}}, "fix"},
      {"network searched", {{"cd", TDriveType::CDRom, "", false}, {"net", TDriveType::Remote, "", true}}, "net"},
      {"removable never", {{"stick", TDriveType::Removable, "DISK2", true}}, ""},
      {"other never", {{"ram", TDriveType::Other, "", true}}, ""},
      {"roots in order", {{"cd-b", TDriveType::CDRom, "", true}, {"cd-a", TDriveType::CDRom, "", true}}, "cd-a"},
      {"the label first",
       {{"cd-a", TDriveType::CDRom, "OTHER", true}, {"cd-b", TDriveType::CDRom, "disk2", true}},
       "cd-b"},
  };
  for (const Case& c : cases) {
    TFakeVolumes volumes;
    for (const Drive& drive : c.drives) {
      // The case text is part of the folder name, so a file made for one case can't be found on a
      // volume of another.
      std::string root =
          MakeVolume(std::string(c.what) + "/" + drive.name,
                     drive.holdsFile ? std::vector<std::string>{"daten/teil2.dat"} : std::vector<std::string>{});
      volumes.Add(root, drive.label, drive.type);
    }
    // An empty check function and no prompt: a file that exists is accepted as it is, and a failed
    // search ends with an empty result instead of a dialog.
    TDriveMonitor monitor({}, &volumes, nullptr);
    std::string found = monitor.Locate("D:\\daten\\teil2.dat", "DISK2");
    if (*c.winner == 0) {
      EXPECT_EQ(found, "") << c.what;
    } else {
      // The slash before the winner's name ties the match to a whole folder name, and the rest
      // shows that "D:" was dropped and the remaining path looked up below the volume root.
      EXPECT_NE(found.find(std::string("/") + c.winner + "/daten/teil2.dat"), std::string::npos) << c.what << found;
    }
  }
}

// Covers three rules in one run: the check may refuse a file that exists, names match without
// regard to case, and a hit is remembered under its name without the drive.
TEST(MediaLocator, HistoryCheckAndCase) {
  TFakeVolumes volumes;
  // The prefixes a- and b- make the rejected volume come first in root order, so the search has to
  // go on past it.
  std::string rejected = MakeVolume("a-rejected", {"daten/teil2.dat"});
  std::string accepted = MakeVolume("b-accepted", {"Daten/Teil2.DAT"});
  volumes.Add(rejected, "", TDriveType::CDRom);
  volumes.Add(accepted, "", TDriveType::CDRom);
  std::vector<std::string> asked;
  TDriveMonitor monitor(
      [&](const std::string& path) {
        asked.push_back(path);
        return path.find("rejected") == std::string::npos;
      },
      &volumes, nullptr);
  std::string found = monitor.Locate("D:\\DATEN\\teil2.dat", "");
  // Passed over though it exists; found under the names as they are on the volume.
  EXPECT_EQ(found, plat::FromNativePath(accepted) + "Daten/Teil2.DAT");
  // One question for each volume, as both hold a file that matches the name.
  EXPECT_EQ(asked.size(), 2u);

  // The next request goes straight to where it was found, even with no drive to search.
  volumes.Clear();
  asked.clear();
  // Another drive letter and other capitals still lead to the same history entry.
  EXPECT_EQ(monitor.Locate("E:\\daten\\teil2.dat", ""), found);
  // A path from the history is put to the check again before it is returned.
  EXPECT_EQ(asked, std::vector<std::string>{found});
  EXPECT_EQ(monitor.History().Paths("DATEN\\TEIL2.DAT"), std::vector<std::string>{found});

  // A history path that is gone is not used.
  std::filesystem::remove(Native(found));
  // The volume list is still empty, so the stale history entry is the only thing that could have
  // given a result.
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", ""), "");
}

TEST(MediaLocator, RelativeNameNeverTriedInTheCurrentFolder) {
  // The tests run in their own folder, which is the current folder.
  std::filesystem::create_directories("daten");
  // With this file in place, simply opening the relative name would succeed, so an empty result
  // shows that the monitor doesn't try it.
  quilltest::WriteFile("daten/teil2.dat", "here");
  TFakeVolumes volumes;
  TDriveMonitor monitor({}, &volumes, nullptr);
  EXPECT_EQ(monitor.Locate("daten\\teil2.dat", ""), "");
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", ""), "");
  // An absolute name is used as it is.
  std::string absolute = plat::FromNativePath(std::filesystem::absolute("daten/teil2.dat").string());
  EXPECT_EQ(monitor.Locate(absolute, ""), absolute);
}

// Follows a whole dialog from opening to the hit: window texts, check times, animation, log line
// and history.
TEST(MediaLocator, DialogFindsTheMediumOnceInserted) {
  TFakeVolumes volumes;
  TFakePrompt prompt;
  std::string root = MakeVolume("inserted", {"daten/teil2.dat"});
  // The volume appears at 4 s, between the checks at 3 s and 6 s, so the first one misses it and
  // the second finds it. The test for an empty list keeps later waits from adding it again.
  prompt.duringWait = [&](TfCDMonDlg&, std::chrono::milliseconds elapsed) {
    if (elapsed >= 4000ms && volumes.volumes.empty()) volumes.Add(root, "DISK2", TDriveType::CDRom);
  };
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "media.log", false);
  quilltest::LogCapture log;
  TDriveMonitor monitor({}, &volumes, &prompt);
  std::string found = monitor.Locate("D:\\daten\\teil2.dat", "DISK2");
  // The log state is global, so it is reset right after the request, before any expectation is
  // checked.
  ResetLogStateForTests();

  EXPECT_EQ(found, plat::FromNativePath(root) + "daten/teil2.dat");
  EXPECT_EQ(prompt.windows, 1);
  EXPECT_EQ(prompt.windowsFreed, 1);
  EXPECT_FALSE(prompt.visible);
  EXPECT_EQ(prompt.caption, "CD Einlegen");
  EXPECT_EQ(prompt.insertText, "Bitte legen Sie die CD mit der Aufschrift \"DISK2\" ein.");
  // Checks at 3 s (nothing yet) and 6 s; the animation turns every half second, and
  // starts its half second again after a check.
  EXPECT_EQ(prompt.closedAfter, 6000ms);
  // Each stretch of 3000 ms holds six frames of 500 ms. The cycle has four frames, so the first
  // stretch ends after its second one, and the next goes on with "/" instead of starting over.
  std::vector<std::string> expected = {"\\", "|", "/",  "|", "\\", "|", "Checking ...",
                                       "/",  "|", "\\", "|", "/",  "|", "Checking ..."};
  EXPECT_EQ(prompt.labelTexts, expected);
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    logged = logged || line.find("Dialog for Installcd for EXE-DRIVE=") != std::string::npos;
    if (line.find("Dialog for Installcd") != std::string::npos) {
      // Nothing stands between "Search-DRIVE=" and the next field, so the drive is logged as empty
      // here.
      EXPECT_NE(line.find(" Search-DRIVE= NoCDChange=0"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(logged);
  // A file found through the dialog enters the history just like one found at once.
  EXPECT_EQ(monitor.History().Paths("daten\\teil2.dat"), std::vector<std::string>{found});
}

TEST(MediaLocator, AbortedDialogLeavesTheFileUnfound) {
  TFakeVolumes volumes;
  TFakePrompt prompt;
  // A second monitor on the same prompt: if it opened a dialog of its own, the count of windows
  // would show it.
  TDriveMonitor other({}, &volumes, &prompt);
  std::string nested = "not asked";
  // Runs inside the open dialog. The nested request is sent in the first wait only, as its result
  // replaces the start text, and the abort comes at 1 s.
  prompt.duringWait = [&](TfCDMonDlg& form, std::chrono::milliseconds elapsed) {
    // A request handled while the dialog is open gets no second dialog.
    if (nested == "not asked") nested = other.Locate("D:\\daten\\teil3.dat", "DISK3");
    if (elapsed >= 1000ms) form.btAbortClick();
  };
  TDriveMonitor monitor({}, &volumes, &prompt);
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  // Empty rather than "not asked" proves that the nested request did run and came back without a
  // file.
  EXPECT_EQ(nested, "");
  EXPECT_EQ(prompt.windows, 1);
  EXPECT_EQ(prompt.closedAfter, 1000ms);
  EXPECT_TRUE(monitor.History().Paths("daten\\teil2.dat").empty());
  // The next request asks again.
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  // The second dialog closes in the same way, since the script still aborts at 1 s. An abort is
  // not remembered as an answer.
  EXPECT_EQ(prompt.windows, 2);
}

TEST(MediaLocator, NoDiscChangeAllowedGivesAMessage) {
  TTools tools;
  tools.FNoCDChange = true;
  // The pointer leads to a local object, so it is cleared right after the request, before an
  // expectation can end the test early.
  GlobalTools = &tools;
  TFakeVolumes volumes;
  TFakePrompt prompt;
  TDriveMonitor monitor({}, &volumes, &prompt);
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  GlobalTools = nullptr;
  EXPECT_EQ(prompt.windows, 0);
  ASSERT_EQ(prompt.messages.size(), 1u);
  // Compared byte for byte: \xFC is a single byte, and the escape ends there because the following
  // r is not a hex digit.
  EXPECT_EQ(prompt.messages[0],
            "ACHTUNG:Es werden Daten auf der\r\nCD \"DISK2\" gesucht,?jedoch d\xFCrfen Sie derzeit die\r\nCD nicht aus "
            "dem Laufwerk nehmen!");
}

// A medium whose mount folder is empty now lies on no volume of the program's: the reader
// is asked to insert it, not told that the disc may not be changed.
TEST(MediaLocator, AnUnmountedMediumIsAskedForThoughItsFolderLiesOnTheProgramsVolume) {
  TFakeVolumes volumes;
  // The root "/" is a prefix of all three paths, so comparing prefixes alone would place the
  // missing medium on this volume.
  volumes.Add("/", "", TDriveType::Fixed);
  for (const char* path : {"/media/DISK2/daten/teil2.dat", "/run/media/leser/DISK2/daten/teil2.dat",
                           "/mnt/DISK2/daten/teil2.dat"}) {
    SCOPED_TRACE(path);
    // A fresh prompt for each path, so the count of one window holds for that path alone.
    TFakePrompt prompt;
    prompt.duringWait = [](TfCDMonDlg& form, std::chrono::milliseconds) { form.btAbortClick(); };
    TDriveMonitor monitor({}, &volumes, &prompt);
    EXPECT_EQ(monitor.Locate(path, "DISK2"), "");
    EXPECT_EQ(prompt.windows, 1);
    EXPECT_TRUE(prompt.messages.empty());
  }
}

// Two reasons not to ask: the request comes from another thread, even though the monitor has a
// prompt, or there is no prompt at all.
TEST(MediaLocator, NobodyAskedWithoutWindowsOrOffTheGuiThread) {
  TFakeVolumes volumes;
  TFakePrompt prompt;
  std::string found = "not run";
  std::thread worker([&] {
    TDriveMonitor monitor({}, &volumes, &prompt);
    found = monitor.Locate("D:\\daten\\teil2.dat", "DISK2");
  });
  // The worker writes found through a reference, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(found, "");
  EXPECT_EQ(prompt.windows, 0);

  SetMediaPrompt(nullptr);
  // Built while no prompt is installed, yet it uses the one installed later: the global prompt is
  // looked up at the request, not in the constructor.
  TDriveMonitor monitor({}, &volumes, nullptr);
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  // The installed prompt is taken when the monitor has none of its own.
  SetMediaPrompt(&prompt);
  prompt.duringWait = [](TfCDMonDlg& form, std::chrono::milliseconds) { form.btAbortClick(); };
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  // The prompt is a local object, so the global pointer must not outlive it.
  SetMediaPrompt(nullptr);
  EXPECT_EQ(prompt.windows, 1);
}

// A book's file on another medium, as its media list says: found on the volume with the
// label; after the volume is taken away the reader is asked, and once it is back (at
// another mount folder) the file is read from there.
TEST(MediaLocator, BookFileOnALabelledVolume) {
  using namespace publisher;
  std::string volumeRoot = quilltest::SubFolder("volumes/DISK2");
  std::filesystem::create_directories(volumeRoot + "daten");
  TBookModel book;
  TDocumentModel document;
  document.name = "a.xml";
  document.content = {'a'};
  book.documents = {document};
  TMediaListModel cd2;
  cd2.name = "cd2";
  // No volume is mounted as X:. The film can be reached only by dropping the drive and looking for
  // "daten" below the volume labelled with the title.
  cd2.path = "X:\\daten\\";
  cd2.title = "DISK2";
  cd2.dataFolder = volumeRoot + "daten";
  TMediaFile film;
  film.name = "film.mpg";
  film.content = {'F', 'I', 'L', 'M'};
  // Stored compressed, so reading back "FILM" also covers the unpacking.
  film.compressed = true;
  cd2.files = {film};
  book.media = {cd2};
  std::string folder = quilltest::SubFolder("book");
  std::string error;
  ASSERT_TRUE(WriteBookFiles(book, BuildContainer(book), folder, &error)) << error;

  TFakeVolumes volumes;
  volumes.Add(quilltest::SubFolder("volumes/system"), "", TDriveType::Fixed);
  // Must be added last: pop_back later takes this volume away, and a size of 1 then means that
  // only the system volume is left.
  volumes.Add(volumeRoot, "DISK2", TDriveType::CDRom);
  TFakePrompt prompt;
  // Set before the reader exists, so that the monitor made for it uses the fakes, while the check
  // still comes from the reader.
  SetDriveMonitorFactory([&](IDriveMonitor::TCheck check) {
    return std::make_unique<TDriveMonitor>(std::move(check), &volumes, &prompt);
  });
  // Declared after the fakes and so destroyed before them, as monitors from the factory keep
  // pointers to both.
  TQLBReader reader("mainbook", folder + book.base);
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "film.mpg";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_EQ(std::string(data.begin(), data.end()), "FILM");
  EXPECT_EQ(prompt.windows, 0);

  // The medium is taken out.
  std::string again = quilltest::TestFolder() + "volumes/DISK2-again/";
  std::filesystem::rename(volumeRoot, quilltest::TestFolder() + "volumes/away");
  volumes.volumes.pop_back();
  std::string nested = "not asked";
  prompt.duringWait = [&](TfCDMonDlg&, std::chrono::milliseconds elapsed) {
    // A request for the book handled meanwhile finds nothing instead of waiting on itself.
    if (nested == "not asked") {
      std::string other = "film.mpg";
      HBArray otherData;
      reader.LoadFile(other, otherData);
      nested = std::string(otherData.begin(), otherData.end());
    }
    // The medium comes back under another folder, so neither the old root nor the path from the
    // first hit can serve. The size test makes this happen once.
    if (elapsed >= 1000ms && volumes.volumes.size() == 1) {
      std::filesystem::rename(quilltest::TestFolder() + "volumes/away", again);
      volumes.Add(again, "DISK2", TDriveType::CDRom);
    }
  };
  reader.LoadFile(name, data);
  EXPECT_EQ(std::string(data.begin(), data.end()), "FILM");
  EXPECT_EQ(prompt.windows, 1);
  EXPECT_EQ(prompt.insertText, "Bitte legen Sie die CD mit der Aufschrift \"DISK2\" ein.");
  // The medium is back at 1 s but is noticed only at the first check, at 3 s.
  EXPECT_EQ(prompt.closedAfter, 3000ms);
  EXPECT_EQ(nested, "");
  // The factory refers to local objects of this test and must be removed before they are gone.
  SetDriveMonitorFactory(nullptr);
}

}  // namespace
