#pragma once
// Sound and video on QtMultimedia: the video panel of an IMAGE (its player reads a copy of
// the book's bytes from a file in the private temporary folder) and the sound service
// that plays wave data from memory.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAudioOutput;
class QBuffer;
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

// Where wave data is played: the speakers (TQtSoundOutput) or a stand-in.
class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Plays the bytes (kept alive by the caller until Stop); false with a reason when it cannot.
  virtual bool Play(const std::vector<uint8_t>& wave, bool loop, std::string& error) = 0;
  virtual void Stop() = 0;
  // A failure found once playing has begun (the player reads the data later), with its reason.
  std::function<void(const std::string& error)> OnError;
};

// PlaySoundData: one sound at a time, its bytes held until the next call, since playback
// reads them from memory while it runs.
class TSoundService {
 public:
  explicit TSoundService(std::unique_ptr<ISoundOutput> output);
  ~TSoundService();  // stops the sound
  TSoundService(const TSoundService&) = delete;
  TSoundService& operator=(const TSoundService&) = delete;

  // Stops what plays; plays the bytes (none: only stops), looping when asked.
  void PlaySoundData(const std::vector<uint8_t>& bytes, bool loop);
  const std::vector<uint8_t>& Held() const { return held_; }

 private:
  std::unique_ptr<ISoundOutput> output_;
  std::vector<uint8_t> held_;
};

// Wave data from memory through QMediaPlayer on the default audio device.
class TQtSoundOutput final : public ISoundOutput {
 public:
  TQtSoundOutput();
  ~TQtSoundOutput() override;
  bool Play(const std::vector<uint8_t>& wave, bool loop, std::string& error) override;
  void Stop() override;
  QMediaPlayer* Player() const { return player_.get(); }

 private:
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
  bool inPlay_ = false;
  bool failed_ = false;  // the sound playing now was reported as failed
};
