// The peer of the reader's start: a minimal widget program that shows the text of the
// demonstration's first page in a QTextBrowser. At its first paint it writes its report
// (paintreport.h) to standard output and ends.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTextBrowser>

#include "paintreport.h"

namespace {

// The page's words without its markup (the page is written in Windows-1252).
QString PageText(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray source = file.readAll();
  QByteArray text;
  bool inTag = false;
  for (const char c : source) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  return QString::fromLatin1(text);
}

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool result = QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      // After the paint event has been handled: the viewport is drawn.
      QMetaObject::invokeMethod(
          this,
          [] {
            PrintPaintReport();
            QApplication::exit(0);
          },
          Qt::QueuedConnection);
    }
    return result;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  NoteMainEntry();
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QTextBrowser browser;
  browser.setPlainText(PageText(QString::fromLocal8Bit(argv[1])));
  browser.resize(800, 600);
  FirstPaint probe;
  browser.viewport()->installEventFilter(&probe);
  browser.show();
  return app.exec();
}
