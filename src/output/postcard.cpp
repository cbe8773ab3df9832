/*
 * Puts a typed text beside a picture and stores the result as a JPEG file. EditPostcard reads and
 * decodes the file, passes the image to the dialog and, once that is accepted, takes the finished
 * card back from it. The dialog's preview and its final button use the same composition, so the
 * preview shows what will be saved; the final button alone replaces the dialog's picture. An empty
 * file name tells the caller that no card was saved.
 */
#include "output/postcard.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "core/language.h"
#include "core/logging.h"
#include "platform/files.h"
#include "platform/qlbitmap.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"

namespace {

QString LanguageText(const TQLLanguage* language, const char* key, const char* text) {
  return plat::ToQString(GetText(language, key, text));
}

// The size is in pixels, and the same font is used in the memo and on the card, so the text
// appears there as it was typed.
QFont MemoFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  return font;
}

// The picture shown proportionally inside the label.
void ShowScaled(QLabel* label, const QImage& picture) {
  if (picture.isNull()) return;
  // A label without an area gives no size to scale to, so the picture's own size is used.
  const QSize room = label->size().isEmpty() ? picture.size() : label->size();
  label->setPixmap(QPixmap::fromImage(picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace

// The text column is the widest line plus 10 pixels on either side. For a picture of 400 by 300
// and 20 lines of 16 pixels, 120 wide, the card is 540 wide and 320 + 20 = 340 high, with the
// picture 20 down. Without lines the card has the picture's size.
QImage GeneratePostcard(const QImage& picture, const QStringList& lines, const QFont& font) {
  const QFontMetrics metrics(font);
  int widest = 0, heights = 0;
  bool anyText = false;
  for (const QString& line : lines) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
    heights += metrics.height();
    anyText = anyText || !line.isEmpty();
  }
  // Lines that are all empty add no width, though they still count for the height.
  const int textWidth = anyText ? widest + 20 : 0;
  const int textHeight = heights > 0 ? heights + 20 : 0;
  int height = picture.height();
  int offset = 0;
  if (picture.height() < textHeight) {
    height = textHeight;
    offset = (textHeight - picture.height()) / 2;
  }
  QImage card(picture.width() + textWidth, height, QImage::Format_RGB32);
  card.fill(Qt::white);
  QPainter painter(&card);
  painter.drawImage(0, offset, picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  int y = 10;
  for (const QString& line : lines) {
    painter.drawText(picture.width() + 10, y + metrics.ascent(), line);
    y += metrics.height();
  }
  return card;
}

TFPostcardEdit::TFPostcardEdit(QWidget* owner, const TQLLanguage* language, const QImage& picture)
    : QDialog(owner), language_(language), picture_(picture) {
  setWindowTitle(LanguageText(language, "Postcard_Caption", "EMail Gru\xDF"
                                                            "karte"));
  resize(696, 399);
  auto* row = new QHBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setAlignment(Qt::AlignCenter);
  // An explicit minimum size overrides the label's own hint, which follows its pixmap, so a large
  // picture does not stop the dialog from shrinking.
  Image1->setMinimumSize(1, 1);
  row->addWidget(Image1, 1);
  auto* panel = new QVBoxLayout;
  Label1 = new QLabel(LanguageText(language, "Postcard_Msg", "Bitte geben Sie ihren Gru\xDFtext ein:"), this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setFont(MemoFont());
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  panel->addWidget(Label1);
  panel->addWidget(Memo1, 1);
  auto* buttons = new QHBoxLayout;
  Button2 = new QPushButton(LanguageText(language, "Postcard_Preview", "Vorschau"), this);
  Button2->setFixedWidth(fontMetrics().horizontalAdvance(Button2->text()) + 15);
  Button1 = new QPushButton(LanguageText(language, "Postcard_Ok", "Weiter"), this);
  Button1->setDefault(true);
  Button3 = new QPushButton(LanguageText(language, "Postcard_Cancel", "Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(Button2);
  buttons->addSpacing(5);
  buttons->addWidget(Button1);
  buttons->addWidget(Button3);
  panel->addLayout(buttons);
  row->addLayout(panel);
  connect(Button2, &QPushButton::clicked, this, [this] {
    // Composes from the untouched picture_ every time, so the text can be changed and previewed
    // again. The stored language_ is used here and must therefore outlive the dialog.
    TFImagePreview preview(this, language_, GeneratePostcard());
    preview.exec();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // The card must be in picture_ before accept() ends the dialog, because the caller then reads
    // it through Picture(). Composing once more after this would add the text a second time.
    picture_ = GeneratePostcard();
    accept();
  });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  ShowPicture();
}

QImage TFPostcardEdit::GeneratePostcard() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty text gives one empty line, not none; with 16 pixel lines that would reserve
  // 36 pixels and make the card of a lower picture taller.
  return ::GeneratePostcard(picture_, text.isEmpty() ? QStringList() : text.split('\n'), Memo1->font());
}

void TFPostcardEdit::ShowPicture() { ShowScaled(Image1, picture_); }

TFImagePreview::TFImagePreview(QWidget* owner, const TQLLanguage* language, const QImage& picture)
    : QDialog(owner) {
  setWindowTitle(LanguageText(language, "ImagePreview_Caption", "Vorschau"));
  resize(696, 480);
  auto* column = new QVBoxLayout(this);
  Image1 = new QLabel(this);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setMinimumSize(1, 1);
  column->addWidget(Image1, 1);
  Button1 = new QPushButton(QStringLiteral("Schliessen"), this);
  Button1->setDefault(true);
  column->addWidget(Button1, 0, Qt::AlignRight);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  ShowScaled(Image1, picture);
}

// Runs the whole exchange for one file; unreadable, cancelled and unsaved all end in an empty
// name.
std::string EditPostcard(QWidget* owner, const TQLLanguage* language, const std::string& nativeFile) {
  std::ifstream in(nativeFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Covers a file that cannot be opened as well as an empty one, since neither yields bytes.
  if (bytes.empty()) return {};
  const std::filesystem::path path(nativeFile);
  const std::string extension = path.extension().string();
  std::unique_ptr<TQLBitmap> bitmap = DecodePictureByExtension(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), extension);
  if (!bitmap) {
    LogDebug("Postcard: picture not readable: " + nativeFile);
    return {};
  }
  // The conversion gives the editor 24-bit colour without transparency, whatever the file held.
  TFPostcardEdit editor(owner, language, bitmap->Private().image.convertToFormat(QImage::Format_RGB888));
  if (editor.exec() != QDialog::Accepted) return {};

  std::string lower = extension;
  // Lower case makes ".JPG" count as a JPEG name below. The cast is needed because tolower is
  // undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::error_code ignored;
  // With an error code remove() does not throw, so a file that cannot be deleted does not stop the
  // saving.
  if (lower != ".jpg") std::filesystem::remove(path, ignored);
  std::filesystem::path target = path;
  target.replace_extension(".jpg");
  TQLBitmap card;
  card.Private().image = editor.Picture();
  std::vector<uint8_t> jpeg;
  std::string error;
  // The file is written only when the encoding succeeded, as the || stops at the first failure.
  if (!EncodePicture(card, TPictureFormat::Jpeg, jpeg, &error, 90) ||
      !plat::WriteFileAtomic(target.string(), std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()))) {
    LogError("Postcard not saved: " + error);
    return {};
  }
  return target.string();
}
