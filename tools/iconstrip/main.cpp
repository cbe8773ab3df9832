// quillarium-iconstrip: the picture strips of a layout's image buttons, composed from the
// PNG icons of an installed icon theme. A strip holds five frames side by side (normal,
// disabled, pressed, down, hover) on the button bar's colour, which is the strip's
// bottom-left pixel and so its transparent colour.
//
//   quillarium-iconstrip THEMEDIR RECIPE OUTDIR [--size N] [--background #RRGGBB] [--plain]
//
// RECIPE: one strip a line, "<picture file> <icon name>"; "#" starts a comment line. A
// picture file ending in ".gif" gets a single button instead of a strip: the icon on a
// light framed square, as the buttons drawn over a document's pictures are; with --plain
// the icon alone on the background colour, which is its transparent colour (the symbols
// of the tree panes). A picture file ending in ".ico" gets the program's icon file: every
// size the theme has of the icon. An icon is THEMEDIR/<N>x<N>/legacy/<name>.png, else the
// first <name>.png below
// THEMEDIR/<N>x<N>. A missing icon is an error: the strips never get placeholders.
//
//   quillarium-iconstrip --splash THEMEDIR ICON TITLE SUBTITLE OUTFILE
//
// writes a start-up picture instead: the 48-pixel icon enlarged beside the title and the
// subtitle (UTF-8) on a white card.
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "platform/pictures_qt.h"
#include "platform/qlbitmap.h"
#include "platform/qlbitmap_qt.h"

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "quillarium-iconstrip: %s\n", qPrintable(message));
  return 1;
}

QString FindIcon(const QString& theme, int size, const QString& name) {
  const QString sized = QString("%1/%2x%2").arg(theme).arg(size);
  const QString legacy = sized + "/legacy/" + name + ".png";
  if (QFile::exists(legacy)) return legacy;
  QDirIterator it(sized, {name + ".png"}, QDir::Files, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// Qt's own disabled rendering of an icon, faded further: the theme's pale outline icons
// look the same in Qt's rendering alone.
QImage Greyed(const QImage& icon) {
  QImage out = QIcon(QPixmap::fromImage(icon)).pixmap(icon.size(), QIcon::Disabled).toImage();
  out = out.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * 2 / 5);
  }
  return out;
}

QImage Strip(const QImage& icon, int size, const QColor& background) {
  const int pad = 3;
  const int frame = size + 2 * pad;
  QImage strip(frame * 5, frame, QImage::Format_RGB32);
  strip.fill(background);
  QPainter p(&strip);
  const QColor accent(0x3D, 0xAE, 0xE9);
  auto box = [&](int index, const QColor& fill) {
    p.fillRect(index * frame + 1, 1, frame - 2, frame - 2, fill);
    p.setPen(accent);
    p.drawRect(index * frame + 1, 1, frame - 3, frame - 3);
  };
  p.drawImage(pad, pad, icon);                  // normal
  p.drawImage(frame + pad, pad, Greyed(icon));  // disabled
  box(2, background.darker(118));               // pressed: sunk by one pixel
  p.drawImage(2 * frame + pad + 1, pad + 1, icon);
  box(3, QColor(0xD4, 0xE9, 0xF6));  // down (latched)
  p.drawImage(3 * frame + pad, pad, icon);
  box(4, QColor(0xE6, 0xF3, 0xFB));  // hover
  p.drawImage(4 * frame + pad, pad, icon);
  p.end();
  return strip;
}

bool WriteGif(const TQLBitmap& picture, const QString& file) {
  std::vector<uint8_t> bytes;
  if (!EncodePicture(picture, TPictureFormat::Gif, bytes)) return false;
  QFile out(file);
  return out.open(QIODevice::WriteOnly) &&
         out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
}

// One button over a picture: the icon on a light square with a thin frame, as GIF.
bool WriteButton(const QImage& icon, int size, const QString& file) {
  const int frame = size + 6;
  QImage button(frame, frame, QImage::Format_RGB32);
  button.fill(QColor(0xFC, 0xFC, 0xFC));
  QPainter p(&button);
  p.setPen(QColor(0x9A, 0xA0, 0xA6));
  p.drawRect(0, 0, frame - 1, frame - 1);
  p.drawImage(3, 3, icon);
  p.end();
  TQLBitmap picture;
  picture.Private().image = button.convertToFormat(QImage::Format_RGB888);
  return WriteGif(picture, file);
}

// A symbol of a tree: the icon alone on the pane's colour, which the tree leaves out.
bool WriteSymbol(const QImage& icon, const QColor& background, const QString& file) {
  QImage symbol(icon.size(), QImage::Format_RGB32);
  symbol.fill(background);
  QPainter p(&symbol);
  p.drawImage(0, 0, icon);
  p.end();
  TQLBitmap picture;
  picture.Private().image = symbol.convertToFormat(QImage::Format_RGB888);
  picture.Transparent = true;
  picture.TransparentColor = background.rgb() & 0xFFFFFFu;
  return WriteGif(picture, file);
}

int Splash(int argc, char** argv) {
  if (argc != 7) return Fail("usage: quillarium-iconstrip --splash THEMEDIR ICON TITLE SUBTITLE OUTFILE");
  // Text needs the font database: no window system is needed for it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString file = FindIcon(QString::fromLocal8Bit(argv[2]), 48, QString::fromLocal8Bit(argv[3]));
  const QImage icon(file);
  if (icon.isNull()) return Fail(QString("no icon %1 of size 48").arg(QString::fromLocal8Bit(argv[3])));
  QImage card(440, 240, QImage::Format_RGB32);
  card.fill(Qt::white);
  QPainter p(&card);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QColor accent(0x1F, 0x3A, 0x93);
  p.fillRect(0, 0, card.width(), 10, accent);
  p.setPen(QColor(0xC8, 0xCC, 0xD4));
  p.drawRect(0, 0, card.width() - 1, card.height() - 1);
  p.drawImage(QRect(36, 62, 96, 96), icon);
  QFont title(QStringLiteral("Liberation Sans"), 30, QFont::Bold);
  p.setFont(title);
  p.setPen(accent);
  p.drawText(QRect(152, 60, 270, 56), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(argv[4]));
  QFont subtitle(QStringLiteral("Liberation Sans"), 13);
  p.setFont(subtitle);
  p.setPen(QColor(0x44, 0x44, 0x44));
  p.drawText(QRect(154, 116, 270, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(argv[5]));
  p.end();
  if (!card.save(QString::fromLocal8Bit(argv[6]), "PNG")) return Fail(QString("cannot write ") + argv[6]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QString::fromLocal8Bit(argv[1]) == "--splash") return Splash(argc, argv);
  QStringList positional;
  int size = 24;
  bool plain = false;
  QColor background(0xEF, 0xF0, 0xF1);
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == "--size" && i + 1 < argc) {
      size = QString::fromLocal8Bit(argv[++i]).toInt();
    } else if (arg == "--background" && i + 1 < argc) {
      background = QColor(QString::fromLocal8Bit(argv[++i]));
    } else if (arg == "--plain") {
      plain = true;
    } else if (arg.startsWith("--")) {
      return Fail("unknown option " + arg);
    } else {
      positional << arg;
    }
  }
  if (positional.size() != 3 || size <= 0 || size > 256 || !background.isValid())
    return Fail("usage: quillarium-iconstrip THEMEDIR RECIPE OUTDIR [--size N] [--background #RRGGBB] [--plain]");
  // Pixmaps and the disabled rendering need the GUI application; no window system is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString theme = positional[0], out = positional[2];
  QFile recipe(positional[1]);
  if (!recipe.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail("cannot read " + positional[1]);
  QTextStream lines(&recipe);
  int written = 0;
  while (!lines.atEnd()) {
    const QString line = lines.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields.size() != 2 || fields[0].contains('/') || fields[0].startsWith('.'))
      return Fail("bad recipe line: " + line);
    if (fields[0].endsWith(".ico")) {
      std::vector<QImage> sizes;
      for (int iconSize : {16, 24, 32, 48, 64, 256}) {
        if (const QString found = FindIcon(theme, iconSize, fields[1]); !found.isEmpty()) {
          const QImage icon(found);
          if (!icon.isNull()) sizes.push_back(icon.convertToFormat(QImage::Format_ARGB32));
        }
      }
      if (sizes.empty()) return Fail(QString("no icon %1 in %2").arg(fields[1], theme));
      const std::vector<uint8_t> bytes = plat::IconFileBytes(sizes);
      QFile ico(out + "/" + fields[0]);
      if (bytes.empty() || !ico.open(QIODevice::WriteOnly) ||
          ico.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
              static_cast<qint64>(bytes.size()))
        return Fail("cannot write " + out + "/" + fields[0]);
      ++written;
      continue;
    }
    const QString file = FindIcon(theme, size, fields[1]);
    if (file.isEmpty()) return Fail(QString("no icon %1 of size %2 in %3").arg(fields[1]).arg(size).arg(theme));
    QImage icon(file);
    if (icon.isNull()) return Fail("cannot read " + file);
    if (icon.width() != size || icon.height() != size)
      icon = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (fields[0].endsWith(".gif")) {
      const QString target = out + "/" + fields[0];
      if (!(plain ? WriteSymbol(icon, background, target) : WriteButton(icon, size, target)))
        return Fail("cannot write " + target);
      ++written;
      continue;
    }
    const QImage strip = Strip(icon, size, background).convertToFormat(QImage::Format_RGB888);
    if (!strip.save(out + "/" + fields[0], "BMP")) return Fail("cannot write " + out + "/" + fields[0]);
    ++written;
  }
  std::printf("%d strips written to %s\n", written, qPrintable(out));
  return 0;
}
