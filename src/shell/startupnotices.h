#pragma once
// The start's two small windows: the start-up picture TFStartupImage, closed by its timer
// or a click, and the new-data notice TFContentTimeout with its box that turns it off.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TTools;

class TFStartupImage : public QWidget {
 public:
  TFStartupImage();
  // False when the file gives no picture.
  bool LoadPicture(const std::string& fileNative);
  void FormShow();
  void Timer1Timer() { hide(); }
  void Image1Click() { hide(); }

  QLabel* Image1 = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// Shows the picture of the file (Windows-1252 path) for the seconds (0: until it is
// clicked); null, showing nothing, when the file does not exist or holds no picture.
std::unique_ptr<TFStartupImage> ShowStartupImage(const std::string& fileName, uint32_t seconds);

class TFContentTimeout : public QWidget {
 public:
  // tools: whose content notice the check box turns off; may be null.
  explicit TFContentTimeout(TTools* tools);
  void FormCreate();
  void Button1Click();
  // The main window is there: the notice stays in front of it, but no longer in front of
  // every window (the dialogs that come later cover it); the keys stay with main.
  void MainWindowShown(QWidget& main);

  QLabel* sInfo = nullptr;
  QCheckBox* chNoMsg = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  TTools* tools_;
};

// The notice with the text (Windows-1252; entities decoded, "\n" a line break); null for
// an empty text.
std::unique_ptr<TFContentTimeout> ShowContentNotice(const std::string& text, TTools* tools);
