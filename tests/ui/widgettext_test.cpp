// Markup from a book, a layout, a link or another program fed through the widgets that take
// a text as markup when it looks like it: each shows the text letter for letter, and a tool
// tip stays small however long the text.
#include "platform/widgettext_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QToolTip>
#include <QWidget>
#include <string>

#include "support/screenshots_qt.h"
#include "support/showntext_qt.h"

namespace {

using quilltest::ShownText;

const char* const kMarkup[] = {
    "<b><font size=7 color=red>Rot und gro\xC3\x9F</font></b><img src='file:///tmp/bild.png'>",
    "<h1>Ziel</h1>",
    "<qt>ganz</qt>",
    "  <table><tr><td>Zelle</td></tr></table>",
    "&lt;b&gt; schon maskiert",
    "Kapitel 1 <br> und <a href='x'>mehr</a>",
    "<i>eins</i>\nzwei\n\ndrei",
    "<b>a &amp; b</b> & c",
    "<!DOCTYPE html><p>Seite</p>",
    "felder.qlx target:main",
};

// The tool tip on show, as the reader sees it.
QLabel* ToolTipLabel() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QTipLabel") && widget->isVisible()) return qobject_cast<QLabel*>(widget);
  return nullptr;
}

TEST(WidgetText, MarkupIsShownLetterForLetter) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  for (const char* markup : kMarkup) {
    const QString text = QString::fromUtf8(markup);
    SCOPED_TRACE(markup);
    // Labels, as a layout or a dialog shows a text.
    QLabel label(&owner);
    label.setText(plat::PlainWidgetText(text));
    EXPECT_EQ(ShownText(label.text(), label.textFormat()), text);
    // Message boxes.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillarium"), plat::PlainWidgetText(text));
    auto* boxLabel = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(boxLabel, nullptr);
    EXPECT_EQ(ShownText(boxLabel->text(), boxLabel->textFormat()), text);
    // Tool tips: the widget's own and one shown at once.
    owner.setToolTip(plat::PlainToolTip(text));
    EXPECT_EQ(ShownText(owner.toolTip()), text);
    QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), plat::PlainToolTip(text), &owner);
    QLabel* tip = ToolTipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(ShownText(tip->text(), tip->textFormat()), text);
    QToolTip::hideText();
  }
  // Text that is no markup reaches the widgets unchanged.
  EXPECT_EQ(plat::PlainWidgetText(QStringLiteral("Seite 3 von 7")), QStringLiteral("Seite 3 von 7"));
  EXPECT_EQ(plat::PlainToolTip(QStringLiteral("Weiter")), QStringLiteral("Weiter"));
}

// A link's address of 6 KB, with markup or without, and a text of many lines: the tool tip
// shows its beginning in at most eight lines of at most a hundred characters, far smaller
// than the screen.
TEST(WidgetText, AToolTipIsBoundedInLinesAndLength) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  const QString address = QStringLiteral("<h1>") + QString(6000, QLatin1Char('x')) + QStringLiteral(" target:main");
  QString lines;
  for (int i = 0; i < 300; ++i) lines += QStringLiteral("Zeile %1\n").arg(i);
  for (const QString& text : {address, QString(6000, QLatin1Char('y')), lines}) {
    SCOPED_TRACE(text.left(20).toStdString());
    const QString tip = plat::PlainToolTip(text);
    const QString shown = ShownText(tip);
    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    EXPECT_LE(shownLines.size(), plat::kToolTipLines);
    for (const QString& line : shownLines) EXPECT_LE(line.size(), plat::kToolTipLineLength + 3);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(text.startsWith(shownLines.front())) << shownLines.front().toStdString();
    QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), tip, &owner);
    QLabel* label = ToolTipLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->sizeHint().height(), 400);
    EXPECT_LT(label->sizeHint().width(), 1200);
    if (text == address) label->grab().save(quilltest::ScreenshotDir() + "/tooltip-long-address.png");
    QToolTip::hideText();
  }
}

}  // namespace
