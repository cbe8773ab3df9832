// Video panels and the sound service on QtMultimedia.

#include "browser/mediaplayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/logging.h"
#include "platform/tempdir.h"

namespace {

// The extension of a name from a book, when it is a plain one: letters and digits, 1 to 8.
std::string SafeExtension(const std::string& name) {
  // "film.tar.mp4" gives ".mp4"; "a.b/c" is refused at the slash, and "name." for its empty rest,
  // so nothing but a plain suffix enters the path of the temporary file.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return {};
  // The unsigned type matters: isalnum is undefined for negative values. Bytes from 0x80 up are
  // refused whatever the locale says of them.
  for (unsigned char c : ext)
    if (c >= 0x80 || !std::isalnum(c)) return {};
  return "." + ext;
}

}  // namespace

TMediaPanel::TMediaPanel(QWidget* parent, const std::string& name, const std::vector<uint8_t>& bytes, uint32_t color)
    : QWidget(parent) {
  setObjectName("MediaPanel");
  setAutoFillBackground(true);
  QPalette colours = palette();
  // The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
  colours.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  video_ = new QVideoWidget(this);
  layout->addWidget(video_);
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  player_->setVideoOutput(video_);
  // Each early return leaves file_ empty, which is what Opened() tests.
  if (bytes.empty()) return;
  const std::string path = plat::CreateTempFile("", "ql_", SafeExtension(name));
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, since buffered bytes may fail to reach the disk only then; the partial
  // copy is removed.
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return;
  }
  file_ = path;
  player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_)));
}

TMediaPanel::~TMediaPanel() {
  // The player must let go of the file first, as some platforms refuse to delete an open one. It
  // is a child widget's sibling object, destroyed only after this body, so it is still valid here.
  player_->stop();
  player_->setSource(QUrl());
  if (!file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
}

QSize TMediaPanel::DisplaySize() const {
  const QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
  // Without a known resolution the variant converts to an invalid size, and 320 by 240 is used.
  return size.isValid() && !size.isEmpty() ? size : QSize(kDefaultWidth, kDefaultHeight);
}

void TMediaPanel::Play() {
  if (Opened() && player_->playbackState() != QMediaPlayer::PlayingState) player_->play();
}

// --- Sound ---------------------------------------------------------------------------------------

TSoundService::TSoundService(std::unique_ptr<ISoundOutput> output) : output_(std::move(output)) {
  if (output_) output_->OnError = [](const std::string& error) { LogError("Exception in ShowData:" + error); };
}

TSoundService::~TSoundService() {
  // held_ is declared after output_ and so destroyed before it; without this stop the output could
  // still read freed bytes.
  if (!held_.empty() && output_) output_->Stop();
}

void TSoundService::PlaySoundData(const std::vector<uint8_t>& bytes, bool loop) {
  // The output reads held_ in place, so it has to stop before the bytes are cleared or replaced.
  if (!held_.empty()) {
    if (output_) output_->Stop();
    held_.clear();
  }
  if (bytes.empty() || !output_) return;
  held_ = bytes;
  std::string error;
  // held_ stays filled after a failure, so the next call still stops the output first.
  if (!output_->Play(held_, loop, error)) LogError("Exception in ShowData:" + error);
}

TQtSoundOutput::TQtSoundOutput()
    : buffer_(std::make_unique<QBuffer>()),
      audio_(std::make_unique<QAudioOutput>()),
      player_(std::make_unique<QMediaPlayer>()) {
  player_->setAudioOutput(audio_.get());
  // Data the player cannot read, or a device that fails, is reported after Play returned.
  QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                   [this](QMediaPlayer::Error, const QString& text) {
                     // Inside Play its result tells; a sound fails once, however many
                     // reasons the player gives.
                     if (!OnError || inPlay_ || failed_) return;
                     failed_ = true;
                     OnError(text.toStdString());
                   });
}

TQtSoundOutput::~TQtSoundOutput() { Stop(); }

bool TQtSoundOutput::Play(const std::vector<uint8_t>& wave, bool loop, std::string& error) {
  Stop();
  // The bytes stay the caller's until Stop: the buffer reads them where they are.
  buffer_->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(wave.data()), static_cast<qsizetype>(wave.size())));
  buffer_->open(QIODevice::ReadOnly);
  player_->setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
  inPlay_ = true;
  // Both flags are set before the source, because an error may be raised while setSourceDevice
  // runs.
  failed_ = false;
  player_->setSourceDevice(buffer_.get(), QUrl(QStringLiteral("sound.wav")));
  if (player_->error() == QMediaPlayer::NoError) player_->play();
  inPlay_ = false;
  if (player_->error() != QMediaPlayer::NoError) {
    error = player_->errorString().toStdString();
    return false;
  }
  return true;
}

void TQtSoundOutput::Stop() {
  if (!player_) return;
  player_->stop();
  // The player gives up the device before the buffer closes under it.
  player_->setSourceDevice(nullptr);
  buffer_->close();
}
