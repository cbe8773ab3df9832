#pragma once
// Layout fixtures: layout files written from the readable source form into the test's
// program folder, pictures drawn in a few solid colours, and recording stand-ins for the
// main window's build walk and for the halt that ends the program.

#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/vocabulary.h"
#include "document/vocabulary_layout.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "publisher/qlxsource.h"
#include "support/test_support.h"
#include "layout/layoutloader.h"

namespace layouttest {

// The program folder (native, ending in '/').
inline std::string Program() { return plat::ProgramFolder(); }

inline void WriteLayout(const std::string& relative, const std::string& source) {
  const HBArray bytes = publisher::QLXFromSource(source, vocLayout);
  quilltest::WriteFile(Program() + relative, std::string(bytes.begin(), bytes.end()));
}

// A strip of frames, each one solid colour, as a BMP file.
inline void WriteStrip(const std::string& nativePath, const std::vector<QColor>& frames, int size = 8) {
  QImage image(size * static_cast<int>(frames.size()), size, QImage::Format_RGB32);
  for (size_t i = 0; i < frames.size(); ++i)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) image.setPixelColor(static_cast<int>(i) * size + x, y, frames[i]);
  if (!image.save(QString::fromStdString(nativePath), "BMP")) throw std::runtime_error("cannot write " + nativePath);
}

// What the walk saw of one element.
struct TSeenElement {
  std::string name;      // element name of the vocabulary
  std::string attrName;  // NAME, expanded
  std::string caption;   // CAPTION through ExpandLayoutText
  std::string color;     // BGCOLOR, expanded
  const void* image;     // IMAGE from the cache (gone with the load: identity only)
  int imageWidth;
  uint32_t imagePixel;  // at (9, 0)
};

// A minimal walk: VAR elements through the load, MAINWINDOW makes the main window exist,
// every other element is recorded; progress for every node.
class TRecordingMainWindow : public ILayoutMainWindow {
 public:
  bool exists = false;
  std::vector<TSeenElement> seen;
  std::vector<int32_t> progress;  // the bar's value after each node
  std::function<void(TLayoutLoad&)> onBuild;
  QProgressBar* bar = nullptr;
  int builds = 0;

  bool MainWindowExists() const override { return exists; }
  void BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) override {
    ++builds;
    Walk(load, root);
    if (onBuild) onBuild(load);
  }

 private:
  void Walk(TLayoutLoad& load, const tQLXDomNode& node);
};

class TRecordingHalt : public ILayoutHalt {
 public:
  std::vector<std::string> messages;
  void ShowErrorAndHalt(const std::string& message) override { messages.push_back(message); }
};

}  // namespace layouttest
