/*
 * Serves the two toolbar extension icons from PNG files in Qt's resources and passes every other
 * request to the wrapped base style. standardIcon picks a file family, ExtensionIcon gathers its
 * sizes, and an empty icon sends the request on to the base style.
 */
#include "app/programstyle.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QStyleOption>

namespace {

// Qt's pictures of the tool and menu bars' extension button, in the sizes it offers.
QIcon ExtensionIcon(const char* family) {
  QIcon icon;
  for (const int size : {5, 8, 10, 16, 20, 32}) {
    const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                             .arg(QLatin1String(family))
                             .arg(size);
    // A size without a file is skipped; if none is found the icon stays null, which standardIcon
    // takes as its cue to fall back.
    if (!QFile::exists(path)) continue;
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

TProgramStyle::TProgramStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                  const QWidget* widget) const {
  // Without an option the application's own direction decides whether the right-to-left picture is
  // used.
  const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
  const char* family = nullptr;
  if (standardIcon == SP_ToolBarHorizontalExtensionButton)
    family = direction == Qt::RightToLeft ? "toolbar-ext-h-rtl" : "toolbar-ext-h";
  else if (standardIcon == SP_ToolBarVerticalExtensionButton)
    family = "toolbar-ext-v";
  if (family) {
    QIcon icon = ExtensionIcon(family);
    if (!icon.isNull()) return icon;
  }
  return QProxyStyle::standardIcon(standardIcon, option, widget);
}
