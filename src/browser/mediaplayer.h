#pragma once
// Video on QtMultimedia: the video panel of an IMAGE (its player reads a copy of the
// book's bytes from a file in the private temporary folder).

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

// The panel a video shows in, hidden until the layout places it.
class TMediaPanel : public QWidget {
 public:
  // name: the source name, whose extension (letters and digits only) the file keeps.
  TMediaPanel(QWidget* parent, const std::string& name, const std::vector<uint8_t>& bytes, uint32_t color);
  ~TMediaPanel() override;
  // Whether the bytes could be handed to the player.
  bool Opened() const { return !file_.empty(); }
  // The size the panel takes when the IMAGE gives none (the video's, once known).
  QSize DisplaySize() const;
  void Play();
  QMediaPlayer* Player() const { return player_; }
  const std::string& File() const { return file_; }

  // Before the player knows the video's size.
  static constexpr int kDefaultWidth = 320;
  static constexpr int kDefaultHeight = 240;

 private:
  std::string file_;  // native path of the temporary copy; removed with the panel
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QVideoWidget* video_ = nullptr;
};
