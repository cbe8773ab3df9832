// The insert-medium window over a main window, offscreen: modal, its texts and places, the
// animation and the checks driven by the message loop while the media locator waits, the
// reader giving up, and the message when the disc may not be changed.
#include "shell/mediaprompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "core/settings.h"
#include "platform/files.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

struct TFakeVolumes : plat::IVolumeSource {
  std::vector<plat::TVolume> volumes;
  std::vector<plat::TVolume> MountedVolumes() override { return volumes; }
};

// The real window and wait, on a clock the test can move forward: a step of the test
// moves it past the next timer and wakes the wait, so three seconds pass at once.
struct TQuickPrompt : TMediaPrompt {
  BusyClock::time_point Now() const override { return BusyClock::now() + skew; }
  void Pass(std::chrono::milliseconds time) {
    skew += time;
    WakeUp();
  }
  std::chrono::milliseconds skew{0};
};

QDialog* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "fCDMonDlg" && widget->isVisible()) return qobject_cast<QDialog*>(widget);
  return nullptr;
}

template <typename T>
T* Child(QWidget* dialog, const char* name) {
  return dialog ? dialog->findChild<T*>(name) : nullptr;
}

// Runs the steps one after the other from the message loop that the dialog keeps going.
void RunSteps(std::vector<std::function<void()>> steps) {
  auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto next = std::make_shared<std::function<void(size_t)>>();
  // Only the pending step holds the runner, so that it goes once the last step ran.
  *next = [shared, weak = std::weak_ptr(next)](size_t index) {
    if (index >= shared->size()) return;
    QTimer::singleShot(0, [shared, next = weak.lock(), index] {
      (*shared)[index]();
      (*next)(index + 1);
    });
  };
  (*next)(0);
}

struct MediaPromptFixture : ::testing::Test {
  void SetUp() override {
    owner.setWindowTitle("Quillarium");
    owner.resize(700, 500);
    owner.show();
    prompt.SetMainWindow(&owner);
  }
  QWidget owner;
  TFakeVolumes volumes;
  TQuickPrompt prompt;
};

TEST_F(MediaPromptFixture, TheWindowWaitsModallyAndClosesWhenTheMediumIsThere) {
  const std::string root = quilltest::SubFolder("volumes/disk2");
  std::filesystem::create_directories(root + "daten");
  quilltest::WriteFile(root + "daten/teil2.dat", "Teil 2");
  TDriveMonitor monitor({}, &volumes, &prompt);
  QDialog* seen = nullptr;
  std::vector<std::string> animation;
  RunSteps({
      [&] {
        seen = OpenDialog();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->windowTitle(), "CD Einlegen");
        EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), seen);
        EXPECT_EQ(seen->parentWidget(), &owner);
        EXPECT_EQ(seen->size(), QSize(483, 81));
        EXPECT_FALSE(seen->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        auto* group = Child<QGroupBox>(seen, "gbMain");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), " CD Einlegen ");
        EXPECT_EQ(group->geometry(), QRect(0, 0, 483, 81));
        auto* insert = Child<QLabel>(seen, "lbInsertCD");
        ASSERT_NE(insert, nullptr);
        EXPECT_EQ(insert->text(), "Bitte legen Sie die CD mit der Aufschrift \"DISK2\" ein.");
        EXPECT_EQ(insert->geometry(), QRect(8, 16, 465, 33));
        EXPECT_TRUE(insert->font().bold());
        EXPECT_EQ(insert->font().pixelSize(), 13);
        EXPECT_TRUE(insert->wordWrap());
        auto* abort = Child<QPushButton>(seen, "btAbort");
        ASSERT_NE(abort, nullptr);
        EXPECT_EQ(abort->text(), "Abbrechen");
        EXPECT_EQ(abort->geometry(), QRect(400, 48, 75, 25));
        EXPECT_EQ(Child<QLabel>(seen, "lbAnm")->geometry(), QRect(200, 40, 81, 33));
        EXPECT_EQ(Child<QLabel>(seen, "lbAnm")->text(), "");
        // Half a second: the animation's first frame; no check yet.
        prompt.Pass(500ms);
      },
      [&] {
        animation.push_back(Child<QLabel>(seen, "lbAnm")->text().toStdString());
        prompt.Pass(500ms);
      },
      [&] {
        animation.push_back(Child<QLabel>(seen, "lbAnm")->text().toStdString());
        prompt.Pass(500ms);
      },
      [&] {
        animation.push_back(Child<QLabel>(seen, "lbAnm")->text().toStdString());
        QApplication::processEvents();
        const QImage shot = seen->grab().toImage();
        shot.save(quilltest::ScreenshotDir() + "/media-prompt.png");
        // The request is written in dark bold letters on the window's light face.
        int dark = 0;
        for (int y = 18; y < 34; ++y)
          for (int x = 10; x < 300; ++x)
            if (qGray(shot.pixel(x, y)) < 80) ++dark;
        EXPECT_GT(dark, 150);
        // The medium goes in; the check three seconds after the start finds it.
        plat::TVolume volume;
        volume.root = root;
        volume.label = "DISK2";
        volume.type = plat::TDriveType::CDRom;
        volumes.volumes.push_back(volume);
        prompt.Pass(3000ms);
      },
  });
  const std::string found = monitor.Locate("D:\\daten\\teil2.dat", "DISK2");
  EXPECT_EQ(found, plat::FromNativePath(root) + "daten/teil2.dat");
  EXPECT_EQ(animation, (std::vector<std::string>{"\\", "|", "/"}));
  EXPECT_EQ(OpenDialog(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MediaPromptFixture, AbbrechenAndTheCloseBoxLeaveTheFileUnfound) {
  TDriveMonitor monitor({}, &volumes, &prompt);
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Abbrechen");
    bool clicked = false;
    RunSteps({[&] {
      QDialog* dialog = OpenDialog();
      ASSERT_NE(dialog, nullptr);
      clicked = true;
      if (closeBox)
        dialog->close();
      else
        QTest::mouseClick(Child<QPushButton>(dialog, "btAbort"), Qt::LeftButton);
    }});
    EXPECT_EQ(monitor.Locate("D:\\daten\\teil9.dat", "DISK9"), "");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_TRUE(monitor.History().Paths("daten\\teil9.dat").empty());
    // The next action asks again.
    QCoreApplication::processEvents();
  }
}

TEST_F(MediaPromptFixture, AMediumGivenUpIsNotAskedForAgainByTheSameAction) {
  TDriveMonitor monitor({}, &volumes, &prompt);
  int asked = 0;
  const auto abortWhenAsked = [&] {
    RunSteps({[&] {
      QDialog* dialog = OpenDialog();
      ASSERT_NE(dialog, nullptr);
      ++asked;
      QTest::mouseClick(Child<QPushButton>(dialog, "btAbort"), Qt::LeftButton);
    }});
  };
  abortWhenAsked();
  // One click looks for the file twice (the page, then the file for an outside program).
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil9.dat", "DISK9"), "");
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil9.dat", "DISK9"), "");
  EXPECT_EQ(asked, 1);
  QCoreApplication::processEvents();
  abortWhenAsked();
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil9.dat", "DISK9"), "");
  EXPECT_EQ(asked, 2);
}

TEST_F(MediaPromptFixture, NoDiscChangeShowsTheWarningOverTheMainWindow) {
  TTools tools;
  tools.FNoCDChange = true;
  GlobalTools = &tools;
  std::vector<QString> texts;
  prompt.SetMainWindow(&owner, [&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    EXPECT_NE(box, nullptr);
    if (!box) return 0;
    EXPECT_EQ(box->parentWidget(), &owner);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    texts.push_back(box->text());
    return static_cast<int>(QMessageBox::Ok);
  });
  TDriveMonitor monitor({}, &volumes, &prompt);
  EXPECT_EQ(monitor.Locate("D:\\daten\\teil2.dat", "DISK2"), "");
  GlobalTools = nullptr;
  EXPECT_EQ(OpenDialog(), nullptr);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("ACHTUNG:Es werden Daten auf der\nCD \"DISK2\" gesucht,?jedoch d\u00fcrfen Sie "
                                        "derzeit die\nCD nicht aus dem Laufwerk nehmen!"));
}

}  // namespace
