/*
 * Builds a modal dialog in which the reader edits an entry's title, its document and its open and
 * closed symbols, and hands the values back as strings. For each symbol there are two sources: a
 * standard picture chosen with the spin box, whose name is kept in FChosenOpen or FChosenClosed,
 * and a path in the edit beside it, which wins when it is not empty. A caller fills the dialog
 * with SetTitle, SetDocument and SetSymbols, runs it, and reads the values through Title, Document
 * and GetSymbols. The file dialogs go through Run, so a caller can replace their modal loop.
 */
#include "panes/tocitemedit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

// The spin box value is the index into both tables, so their order must stay in step. Positions 0
// and 1 share one picture for both states; 2 and 3 have an open and a closed form.
constexpr const char* kOpenSymbols[4] = {"NTopic.gif", "Topic.gif", "BookO.gif", "TBookO.gif"};
constexpr const char* kClosedSymbols[4] = {"NTopic.gif", "Topic.gif", "BookC.gif", "TBookC.gif"};

// A Delphi filter "text|patterns|text|patterns" as Qt name filters: each text as it is,
// its patterns after it in the form Qt reads.
QStringList NameFilters(const std::string& filter) {
  // Text and patterns come in pairs, and a last text without patterns is dropped. "Bitmaps
  // (*.bmp)|*.bmp" becomes "Bitmaps (*.bmp) (*.bmp)", and the semicolons of "*.bmp;*.ico" turn
  // into spaces.
  QStringList parts = plat::ToQString(filter).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ') + ")";
  return filters;
}

QLineEdit* NewEdit(QWidget* owner) { return new QLineEdit(owner); }

}  // namespace

TFTocItemEdit::TFTocItemEdit(QWidget* owner, std::string imageDir, TModalRun runModal)
    : QDialog(owner), FImageDir(std::move(imageDir)), FRunModal(std::move(runModal)) {
  setWindowTitle("Titel / Dokument");
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(QStringLiteral("Titel:"), this);
  eTitle = NewEdit(this);
  Label2 = new QLabel(QStringLiteral("Dokument:"), this);
  eDokument = NewEdit(this);
  // The forms a link of the contents opens: a page of the main book, a file given with its
  // whole path (as "..." picks it), or a web address.
  eDokument->setPlaceholderText(QString::fromUtf8("Seite des Buchs (lesen.qlx), Datei mit vollem Pfad oder Webadresse"));
  eDokument->setToolTip(QString::fromUtf8(
      "Eine Seite des Hauptbuchs mit ihrem Dateinamen (z. B. lesen.qlx), eine Datei mit vollem Pfad "
      "(z. B. /home/name/Dokumente/brief.pdf, über die Schaltfläche „...“ zu wählen) oder eine Webadresse (https://...)"));
  Button1 = new QPushButton(QStringLiteral("..."), this);
  Button1->setFixedWidth(32);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(eTitle, 0, 1, 1, 3);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(eDokument, 1, 1, 1, 2);
  grid->addWidget(Button1, 1, 3);

  // Builds one symbol row. The widget pointers are taken by reference because the lambda fills the
  // dialog's own members through them.
  const auto symbolRow = [&](int row, const QString& caption, QLabel*& label, QFrame*& panel, QLabel*& image,
                             QSpinBox*& upDown, QLineEdit*& edit, QPushButton*& button) {
    label = new QLabel(caption, this);
    panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedSize(28, 28);
    image = new QLabel(panel);
    image->setGeometry(2, 2, 24, 24);
    upDown = new QSpinBox(this);
    // -1 stands for no symbol, 0 to 3 index the picture tables. With wrapping, a step up from 3
    // arrives at -1.
    upDown->setRange(-1, 3);
    upDown->setWrapping(true);
    upDown->setValue(0);
    upDown->setFixedWidth(48);
    edit = NewEdit(this);
    button = new QPushButton(QStringLiteral("..."), this);
    button->setFixedWidth(32);
    auto* line = new QHBoxLayout;
    line->addWidget(panel);
    line->addWidget(upDown);
    line->addWidget(edit, 1);
    grid->addWidget(label, row, 0);
    grid->addLayout(line, row, 1, 1, 2);
    grid->addWidget(button, row, 3);
  };
  symbolRow(2, QStringLiteral("Symbol offen:"), Label3, Panel1, Image1, UpDown1, eSymbol1, Button2);
  symbolRow(3, QStringLiteral("Symbol geschlossen:"), Label4, Panel2, Image2, UpDown2, eSymbol2, Button5);

  Button3 = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  Button3->setDefault(true);
  Button4 = new QPushButton(QStringLiteral("Abbrechen"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button3);
  buttons->addWidget(Button4);
  grid->addLayout(buttons, 4, 0, 1, 4);
  grid->setColumnStretch(1, 1);

  OpenDialog1 = new QFileDialog(this, QString::fromUtf8("Dokument hinzufügen:"));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setDefaultSuffix("*");
  OpenDialog1->setNameFilters(NameFilters("alle Dateien (*.*)|*.*"));
  OpenPictureDialog1 = new QFileDialog(this);
  OpenPictureDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenPictureDialog1->setNameFilters(NameFilters(
      "Alle (*.bmp;*.ico,*.gif)|*.bmp;*.ico;*.gif|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|GIF (*.gif)|*.gif"));

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
  // valueChanged also fires when code sets the value, and it is passed on as a click in that case
  // too. That is why these connections come after the initial setValue(0) and why SetSymbols
  // blocks the signal.
  connect(UpDown1, &QSpinBox::valueChanged, this, [this](int position) { UpDown1Changing(true, position); });
  connect(UpDown2, &QSpinBox::valueChanged, this, [this](int position) { UpDown2Changing(true, position); });
  // Needs Image1, so it runs after the symbol rows are built.
  FormCreate();
  resize(420, sizeHint().height());
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// Brings the open symbol in line with the spin box, which starts at position 0.
void TFTocItemEdit::FormCreate() {
  ShowPicture(Image1, kOpenSymbols[0]);
  FChosenOpen = kOpenSymbols[0];
}

std::string TFTocItemEdit::Title() const { return plat::FromQString(eTitle->text()); }
std::string TFTocItemEdit::Document() const { return plat::FromQString(eDokument->text()); }
void TFTocItemEdit::SetTitle(const std::string& text) { eTitle->setText(plat::ToQString(text)); }
void TFTocItemEdit::SetDocument(const std::string& text) { eDokument->setText(plat::ToQString(text)); }

bool TFTocItemEdit::ShowPicture(QLabel* image, const std::string& fileName) {
  // A bare name is looked up in the image folder; a name with a slash or backslash is taken as a
  // path of its own.
  const std::string path = fileName.find_first_of("/\\") == std::string::npos ? FImageDir + fileName : fileName;
  QPixmap picture(QString::fromStdString(plat::NativePath(path)));
  // Undoes the hide that position -1 leaves behind.
  image->setVisible(true);
  if (picture.isNull()) {
    image->clear();
    return false;
  }
  image->setPixmap(picture.scaled(image->size(), Qt::KeepAspectRatio));
  return true;
}

void TFTocItemEdit::Changing(bool open, bool fromClick, int position) {
  QLabel* image = open ? Image1 : Image2;
  // Position -1 has no table entry, so it must return before the lookup below.
  if (position < 0 || position > 3) {
    image->hide();
    return;
  }
  const char* name = open ? kOpenSymbols[position] : kClosedSymbols[position];
  (open ? FChosenOpen : FChosenClosed) = name;
  // GetSymbols prefers the edit's text, so a path left there would override the standard symbol
  // just picked. It is cleared only once the picture has loaded.
  if (ShowPicture(image, name) && fromClick) (open ? eSymbol1 : eSymbol2)->clear();
}

void TFTocItemEdit::UpDown1Changing(bool fromClick, int position) { Changing(true, fromClick, position); }
void TFTocItemEdit::UpDown2Changing(bool fromClick, int position) { Changing(false, fromClick, position); }

void TFTocItemEdit::SetSymbols(const std::string& closed, const std::string& open) {
  FChosenClosed = closed;
  FChosenOpen = open;
  eSymbol1->clear();
  eSymbol2->clear();
  const auto place = [this](bool isOpen, const std::string& name) {
    QSpinBox* upDown = isOpen ? UpDown1 : UpDown2;
    QLabel* image = isOpen ? Image1 : Image2;
    const std::string lower = plat::AnsiLowerCase(name);
    const char* const* names = isOpen ? kOpenSymbols : kClosedSymbols;
    // Without the blocker, setValue would come back through Changing as a click, overwriting the
    // chosen name and clearing the edit.
    const QSignalBlocker quiet(upDown);
    // Standard names match whatever their case: "bookc.gif" as the closed symbol gives position 2,
    // and the edit stays empty.
    for (int position = 0; position < 4; ++position) {
      if (lower != plat::AnsiLowerCase(names[position])) continue;
      upDown->setValue(position);
      ShowPicture(image, names[position]);
      return;
    }
    // An entry without a symbol shows position -1 and no picture.
    if (name.empty()) {
      upDown->setValue(-1);
      image->hide();
      return;
    }
    (isOpen ? eSymbol1 : eSymbol2)->setText(plat::ToQString(name));
    ShowPicture(image, name);
    // With a path of the reader's own in the edit, the name behind it becomes the standard one at
    // the spin box's position, so emptying the edit returns that one: position 0 gives
    // "NTopic.gif".
    if (isOpen && upDown->value() >= 0) FChosenOpen = kOpenSymbols[upDown->value()];
  };
  place(false, closed);
  place(true, open);
}

void TFTocItemEdit::GetSymbols(std::string& closed, std::string& open) const {
  // A path in the edit goes before the name chosen with the spin box.
  closed = eSymbol2->text().isEmpty() ? FChosenClosed : plat::FromQString(eSymbol2->text());
  open = eSymbol1->text().isEmpty() ? FChosenOpen : plat::FromQString(eSymbol1->text());
}

// The cast holds because the callers pass one of the two QFileDialog members; a new caller must
// pass a QDialog as well.
int TFTocItemEdit::Run(QWidget* window) { return FRunModal ? FRunModal(window) : static_cast<QDialog*>(window)->exec(); }

void TFTocItemEdit::Button1Click() {
  if (Run(OpenDialog1) != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  const QString chosen = OpenDialog1->selectedFiles().front();
  // A name typed into the dialog need not exist; in that case the edit keeps its text.
  if (QFileInfo::exists(chosen)) eDokument->setText(chosen);
}

void TFTocItemEdit::Button2Click() {
  // Both symbol buttons share this dialog, so the selection is set from the row's own edit before
  // each run.
  OpenPictureDialog1->selectFile(eSymbol1->text());
  if (Run(OpenPictureDialog1) != QDialog::Accepted || OpenPictureDialog1->selectedFiles().isEmpty()) return;
  const QString chosen = OpenPictureDialog1->selectedFiles().front();
  if (QFileInfo::exists(chosen)) eSymbol1->setText(chosen);
}

void TFTocItemEdit::Button5Click() {
  // Replaces the selection that the open symbol's button may have left in the shared dialog.
  OpenPictureDialog1->selectFile(eSymbol2->text());
  if (Run(OpenPictureDialog1) != QDialog::Accepted || OpenPictureDialog1->selectedFiles().isEmpty()) return;
  const QString chosen = OpenPictureDialog1->selectedFiles().front();
  if (QFileInfo::exists(chosen)) eSymbol2->setText(chosen);
}
