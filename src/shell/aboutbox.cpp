// The about box.

#include "shell/aboutbox.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/programstart.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/pictures_qt.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "shell/debugwindow.h"

// Builds the program's about dialog and answers the clicks in it. The constructor creates widgets
// and layouts, then runs FormCreate, which fills in the version and the publication's names from
// the context. The icon and the two links are plain labels without a click signal, so the dialog
// watches them through eventFilter, which passes a double click on the icon to Image1DblClick and
// a left click on a link to Label6Click. A link's target lives in its tooltip, written by the
// constructor and read back on the click.
QPixmap ProgramIcon() { return QPixmap::fromImage(plat::ReadPictureFile(QStringLiteral(":/quillarium/quillarium.png"))); }

// The context is moved into context_ before the body runs, so the code below must read context_
// and not the parameter. Widgets and layouts end up with a Qt parent, which deletes them with the
// dialog.
TFAbout::TFAbout(QWidget* owner, TAboutBoxContext context) : QDialog(owner), context_(std::move(context)) {
  setObjectName("FAbout");
  setWindowTitle(QStringLiteral("Quillarium 7Q7"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(323, 328);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(2);
  // A plain frame leaves its background unpainted; without this the white palette below would not
  // show.
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(white);

  auto* title = new QLabel(QStringLiteral("Quillarium\u00ae7q7"), panel);
  QFont titleFont(QStringLiteral("Arial"), 16, QFont::Bold);
  title->setFont(titleFont);
  sVersion = new QLabel(QStringLiteral("Version 1.0"), panel);
  sVersion->setObjectName("sVersion");
  Image1 = new QLabel(panel);
  Image1->setObjectName("Image1");
  Image1->setPixmap(ProgramIcon());
  Image1->setFixedSize(48, 48);
  Image1->installEventFilter(this);
  // Hidden and in no layout, this label just holds the text FormCreate stores in it. The plain
  // text format, here and on the labels below, keeps a title containing "<b>" from being read as
  // markup.
  sProductGroup = new QLabel(panel);
  sProductGroup->setTextFormat(Qt::PlainText);
  sProductGroup->hide();
  sProductTitle = new QLabel(panel);
  sProductTitle->setObjectName("sProductTitle");
  sProductTitle->setTextFormat(Qt::PlainText);
  sProductTitle->setWordWrap(true);
  QFont bold(QStringLiteral("Arial"), 10, QFont::Bold);
  sProductTitle->setFont(bold);
  sProductVersion = new QLabel(panel);
  sProductVersion->setObjectName("sProductVersion");
  sProductVersion->setTextFormat(Qt::PlainText);
  sProductVersion->setWordWrap(true);
  std::string fileVersion, company, product;
  // The running program's version block supplies the company for the first address line. A failed
  // read or an empty company falls back to AboutMakerName. The version itself is read in
  // FormCreate, possibly from another program file.
  if (!GetFileVersionFields(plat::FromNativePath(plat::ProgramFile()), fileVersion, company, product) ||
      company.empty())
    company = AboutMakerName;

  // The maker: its picture beside the address, telephone and fax, and the two links.
  Image2 = new QLabel(panel);
  Image2->setObjectName("Image2");
  Image2->setPixmap(QPixmap::fromImage(plat::ReadPictureFile(QStringLiteral(":/quillarium/maker.png"))));
  Image2->setFixedSize(48, 48);
  auto* address = new QVBoxLayout;
  address->setSpacing(1);
  for (const std::string& line : {company, std::string(AboutMakerStreet), std::string(AboutMakerCity),
                                  std::string(AboutMakerPhone), std::string(AboutMakerFax)}) {
    auto* label = new QLabel(plat::ToQString(line), panel);
    label->setTextFormat(Qt::PlainText);
    AddressLines.push_back(label);
    address->addWidget(label);
  }
  // The label shows the short text while the tooltip carries the target with its scheme, so
  // changing the tooltip changes where the link leads. Label6 and Label7 are still null while
  // their filter is installed; events arriving that early match neither and go on to QDialog.
  const auto link = [&](const char* name, const std::string& text, const std::string& target) {
    auto* label = new QLabel(plat::ToQString(text), panel);
    label->setObjectName(name);
    label->setToolTip(plat::ToQString(target));
    label->setCursor(Qt::PointingHandCursor);
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
    label->installEventFilter(this);
    address->addWidget(label);
    return label;
  };
  address->addSpacing(4);
  Label6 = link("Label6", AboutMakerMail, std::string("mailto:") + AboutMakerMail);
  Label7 = link("Label7", AboutMakerWeb, std::string("https://") + AboutMakerWeb + "/");
  Memo1 = new QPlainTextEdit(panel);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->hide();

  auto* head = new QHBoxLayout;
  head->addWidget(Image1, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->addWidget(title);
  names->addWidget(sVersion);
  head->addLayout(names, 1);
  auto* maker = new QHBoxLayout;
  maker->addWidget(Image2, 0, Qt::AlignTop);
  maker->addSpacing(8);
  maker->addLayout(address, 1);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(16, 14, 16, 12);
  inner->addLayout(head);
  inner->addSpacing(10);
  inner->addWidget(sProductTitle);
  inner->addWidget(sProductVersion);
  inner->addStretch(1);
  inner->addLayout(maker);

  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(panel, 1);
  layout->addWidget(Button1, 0, Qt::AlignRight);
  // Centres the box on the screen area left free by task bars. With a free area of 1920 by 1040 at
  // the origin, the centre 959,519 less the box's own 161,163 puts the corner at 798,356.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // Must come after the widgets are created, since it writes to their labels without checking for
  // null.
  FormCreate();
}

// When the version block cannot be read, sVersion keeps the text the constructor gave it.
void TFAbout::FormCreate() {
  std::string fileVersion, company, product;
  const std::string program =
      context_.ProgramFile.empty() ? plat::FromNativePath(plat::ProgramFile()) : context_.ProgramFile;
  if (GetFileVersionFields(program, fileVersion, company, product))
    sVersion->setText(plat::ToQString("Version: " + fileVersion));
  if (TTools* tools = context_.Tools) {
    // The target labels show plain text, so entities are decoded here; "R&amp;D" would otherwise
    // appear literally.
    const auto resolve = [tools](const char* name) {
      return plat::ToQString(DecodeEntities(tools->ResolvePlaceholder(name), true));
    };
    sProductGroup->setText(resolve("!info.projectgroup!"));
    sProductTitle->setText(resolve("!info.projecttitle!"));
    sProductVersion->setText(resolve("!info.projectinfo!"));
  }
}

// Returning true ends a handled event here, so the label itself does not receive it.
bool TFAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
    Image1DblClick();
    return true;
  }
  if ((watched == Label6 || watched == Label7) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Label6Click(watched);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The box closes even when the sender is no label or the link fails to open; a failed desktop call
// is reported in the error log alone.
void TFAbout::Label6Click(QObject* sender) {
  if (auto* label = qobject_cast<QLabel*>(sender)) {
    const std::string target = plat::FromQString(label->toolTip());
    if (context_.OpenLink) {
      context_.OpenLink(target);
    } else {
      std::string reason;
      if (plat::OpenExternalUrl(target, &reason) != plat::OpenUrlResult::Opened)
        LogError("Cannot open " + target + ": " + reason);
    }
  }
  close();
}

// The old log files are closed before the levels change and InitLogFiles starts them again, so a
// repeated double click goes through the same restart. The level flags are global: logging stays
// on for the whole program after the box has closed.
void TFAbout::Image1DblClick() {
  CloseLogFiles();
  LogAllEnabled = true;
  LogDebugEnabled = true;
  LogErrorEnabled = true;
  LogWarningEnabled = true;
  LogInfoEnabled = true;
  LogIndexStatisticsEnabled = true;
  if (context_.DebugWindow) context_.DebugWindow->OpenWithLog(nullptr, 200);
  // One base name for the log files, whoever starts them.
  InitLogFiles(ProgramDir + LogFileBaseName, false);
  const std::string message = "Logdateien gestartet";
  if (context_.ShowMessage)
    context_.ShowMessage(message);
  else
    QMessageBox::information(this, windowTitle(), plat::PlainWidgetText(plat::ToQString(message)));
}
