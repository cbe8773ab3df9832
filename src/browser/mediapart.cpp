// The sound and video library's entry: the video panels of the browser's IMAGE elements.
#include "browser/mediaplayer.h"
#include "browser/partlibraries.h"

namespace {

// Hands the browser its video panels as plain QWidget pointers and takes them back through a
// checked cast, so a widget that is no TMediaPanel yields an empty size or is left alone.
class TMediaPart final : public IMediaPart {
 public:
  QWidget* NewMediaPanel(QWidget* parent, const std::string& name, const std::vector<uint8_t>& bytes,
                         uint32_t color) override {
    auto* panel = new TMediaPanel(parent, name, bytes, color);
    panel->hide();
    // A panel whose bytes did not reach the player is deleted here, which also takes it out of its
    // parent.
    if (panel->Opened()) return panel;
    delete panel;
    return nullptr;
  }
  QSize DisplaySize(QWidget* panel) override {
    auto* media = dynamic_cast<TMediaPanel*>(panel);
    return media ? media->DisplaySize() : QSize();
  }
  void Play(QWidget* panel) override {
    if (auto* media = dynamic_cast<TMediaPanel*>(panel)) media->Play();
  }
};

}  // namespace

extern "C" void* QuillMediaPart() {
  static TMediaPart part;
  return static_cast<IMediaPart*>(&part);
}
