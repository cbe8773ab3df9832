// Message boxes from the layout's popup windows.

#include "shell/messageboxes.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <memory>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "shell/mainwindow.h"
#include "ui/controlbase.h"

namespace {

// The read-only text of a box, filling the pane, in the pane's colour.
class TMessageMemo : public QPlainTextEdit {
 public:
  TMessageMemo(QWidget* parent, std::function<void()> click) : QPlainTextEdit(parent), click_(std::move(click)) {
    setObjectName("MessageMemo");
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    // Without focus the memo takes no keys, so they stay with the window around it.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    QPalette colours = palette();
    if (parent) colours.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    setPalette(colours);
    if (parent) {
      setGeometry(parent->contentsRect());
      SetAlign(this, TAlign::alClient);
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The base class finishes its own handling of the release before the callback runs, which may
    // open something else.
    QPlainTextEdit::mouseReleaseEvent(event);
    if (click_) click_();
  }

 private:
  std::function<void()> click_;
};

// Every "<a>" and "</a>" found ignoring case: the first pair gives the link.
std::string TakeLink(std::string& text) {
  // Positions found in the lowered copy are used on the original, so LowerCase has to keep the
  // byte length.
  const std::string lower = plat::LowerCase(text);
  const size_t open = lower.find("<a>");
  if (open == std::string::npos) return {};
  const size_t close = lower.find("</a>", open + 3);
  if (close == std::string::npos) return {};
  // For "See <a>x.htm</a> now", open is 4 and close is 12, so 5 characters from position 7 give
  // "x.htm", and the text becomes "See x.htm now".
  std::string link = text.substr(open + 3, close - open - 3);
  // The closing tag goes first; erasing the opening one would move it three characters forward.
  // With either tag missing, the text has been left as it was.
  text.erase(close, 4);
  text.erase(open, 3);
  return link;
}

// Turns the two characters backslash and "n" into one CR, so the four characters of "a\nb" become
// three. A backslash before anything else, or at the very end, is kept.
std::string ReplaceLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\r';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString MemoText(const std::string& text) {
  // A lone CR is a line break for the reader; the memo wants LF.
  QString shown = plat::ToQString(text);
  // The pairs go first, otherwise the CR and the LF of one break would each count and leave an
  // empty line.
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  return shown;
}

// The text as the label of a system box shows it: line breaks kept, the link's text a link.
QString BoxText(const std::string& shown, const std::string& link) {
  // Escaped before any markup is added, so a "<" in the message shows as itself. The link is
  // escaped the same way and then searched for, because escaping shifts the positions TakeLink
  // worked with.
  QString text = MemoText(shown).toHtmlEscaped();
  if (!link.empty()) {
    const QString linkText = MemoText(link).toHtmlEscaped();
    const qsizetype at = text.indexOf(linkText);
    if (at >= 0)
      text.replace(at, linkText.size(), QStringLiteral("<a href=\"#\">") + linkText + QStringLiteral("</a>"));
  }
  // Rich text treats a bare LF as a space, and a "<br>" put in any earlier would have been
  // escaped.
  text.replace('\n', QStringLiteral("<br>"));
  return text;
}

}  // namespace

QWidget* FindPopupWindow(const TFQLV1Main& form, const std::string& name) { return form.FPopupWindows.Find(name); }

void TFQLV1Main::ShowQLMessage(const std::string& text) {
  LogDebug("ShowQLMessage:" + text);
  QWidget* window = FindPopupWindow(*this, "MESSAGEBOX");
  if (!window) return ShowSystemBox(text);
  try {
    QWidget* pane = AttachPopupSplitPane(window);
    std::string shown = ReplaceLineBreaks(text);
    const std::string link = TakeLink(shown);
    // The callback is built before the memo it needs, so it captures the unique_ptr by reference
    // and reads it only at the click. Both live in this block until RunModal has returned. A click
    // anywhere on the memo opens the link, not only one on its words.
    std::function<void()> click;
    std::unique_ptr<TMessageMemo> memo;
    if (!link.empty()) click = [this, &memo] { GuardedMainWork(this, [&] { OpenMemoHint(memo.get()); }); };
    // Without a pane the memo has no place and stays hidden; the window still shows.
    memo = std::make_unique<TMessageMemo>(pane ? pane : window, std::move(click));
    if (!link.empty()) {
      memo->setToolTip(plat::PlainToolTip(plat::ToQString(link)));
      // OpenMemoHint reads the target back from this property, which is how the memo and the
      // system box share one handler.
      memo->setProperty("qlHint", plat::ToQString(link));
    }
    memo->setPlainText(MemoText(shown));
    memo->setVisible(pane != nullptr);
    // The memo is deleted when this block ends and so leaves the popup window, which would
    // otherwise gather one more memo with each message.
    RunModal(window);
  } catch (...) {}
}

void TFQLV1Main::ShowSystemBox(const std::string& text) {
  // A layout without message windows still has to tell the reader what went wrong.
  try {
    std::string shown = ReplaceLineBreaks(text);
    const std::string link = TakeLink(shown);
    QMessageBox box(QMessageBox::Information, windowTitle(), BoxText(shown, link), QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    if (!link.empty()) {
      box.setProperty("qlHint", plat::ToQString(link));
      // The label is found by the object name Qt gives it. If there is none, the box still
      // appears, but its link has no handler.
      if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        // The anchor's address is only "#", so Qt must not open it itself; linkActivated passes
        // the click on to OpenMemoHint.
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setToolTip(plat::PlainToolTip(plat::ToQString(link)));
        QObject::connect(label, &QLabel::linkActivated, &box,
                         [this, &box] { GuardedMainWork(this, [&] { OpenMemoHint(&box); }); });
      }
    }
    RunModal(&box);
  } catch (...) {}
}

int TFQLV1Main::AskYesNoCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Question, windowTitle(), MemoText(DecodeEntities(text, false)),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  // Decoding may have produced "<" or "&", which automatic format detection could take for markup.
  box.setTextFormat(Qt::PlainText);
  const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
  const auto caption = [&](const char* key, const char* german) {
    return plat::ToQString(DecodeEntities(GetText(language, key, german), false));
  };
  box.button(QMessageBox::Yes)->setText(caption("YES", "Ja"));
  box.button(QMessageBox::No)->setText(caption("NO", "Nein"));
  box.button(QMessageBox::Cancel)->setText(caption("CANCEL", "Abbrechen"));
  box.setDefaultButton(QMessageBox::Yes);
  // Esc and the close box count as Cancel, and the switch below also turns any unexpected result
  // into mrCancel.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (RunModal(&box)) {
    case QMessageBox::Yes: return mrOk;
    case QMessageBox::No: return mrNo;
    default: return mrCancel;
  }
}

// Does nothing for a null object or one without a link. Exceptions end here, so a link that fails
// to open leaves the box standing.
void TFQLV1Main::OpenMemoHint(QObject* memo) {
  if (!memo) return;
  const std::string hint = plat::FromQString(memo->property("qlHint").toString());
  if (hint.empty()) return;
  try {
    if (context_.OpenLink)
      context_.OpenLink(hint);
    else
      OpenUrlInBrowser(hint);
  } catch (...) {}
}

int ShowLayoutMessageBox(TFQLV1Main& form, const std::string& windowName, const std::string& text, bool def) {
  QWidget* window = FindPopupWindow(form, windowName);
  if (!window) return def ? mrOk : mrCancel;
  QWidget* pane = AttachPopupSplitPane(window);
  // An empty function: here a release on the memo gets the base handling only.
  auto memo = std::make_unique<TMessageMemo>(pane ? pane : window, std::function<void()>{});
  std::string shown;
  // "#KEY" looks up "KEY" and hands GetText the whole "#KEY" as its last argument. Text without
  // the "#" is shown as it is, with its entities decoded.
  if (!text.empty() && text[0] == '#') {
    const TTools* tools = form.Tools();
    shown = DecodeEntities(GetText(tools ? tools->FLanguage.get() : nullptr, text.substr(1), text), false);
  } else {
    shown = DecodeEntities(text, false);
  }
  memo->setPlainText(MemoText(shown));
  memo->setVisible(pane != nullptr);
  return form.RunModal(window);
}

int YesNoMessageBox(TFQLV1Main& form, const std::string& text, bool def) {
  return ShowLayoutMessageBox(form, "YESNOMESSAGEBOX", text, def);
}
