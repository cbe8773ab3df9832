// The picture choice dialog, the main window's choice among a picture's files and its
// popup of a clicked picture.
#include "shell/imagechoice.h"

#include <QPushButton>

#include "browser/browser.h"
#include "browser/browseroutput.h"
#include "core/language.h"
#include "core/logging.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "renderer/layoutdata.h"
#include "shell/mainwindow.h"
#include "shell/messageboxes.h"
#include "shell/popupwindows.h"
#include "ui/radiogroup.h"

// Builds the dialog with an empty radio group, which SelectImageFile fills. The buttons end it
// with mrOk or mrCancel, and the caller takes a choice only on mrOk.
TFSelectImage::TFSelectImage(QWidget* owner) : QDialog(owner) {
  setObjectName("FSelectImage");
  setWindowTitle(plat::ToQString("Bild Auswahl"));
  setFixedSize(329, 213);
  rg = new TQLRadioGroup(this);
  rg->setObjectName("rg");
  rg->setGeometry(8, 8, 313, 160);
  // The literal is split because a hex escape takes in every hex digit that follows, and "be"
  // would be read as part of it.
  Button1 = new QPushButton(plat::ToQString("\xDC"
                                            "bernehmen"),
                            this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(160, 178, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(plat::ToQString("Abbrechen"), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(246, 178, 75, 25);
  // Without this, Qt would make the button the default while it has the focus, and Enter would
  // cancel.
  Button2->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Returns the list unchanged, without asking, when it holds at most one entry; otherwise the
// chosen entry, or an empty string on cancel.
std::string TFQLV1Main::SelectImageFile(QObject*, const std::string& list) {
  const std::vector<std::string> entries = PictureFileEntries(list);
  if (entries.size() <= 1) return list;
  const TQLLanguage* language = Tools() ? Tools()->FLanguage.get() : nullptr;
  TFSelectImage dialog(this);
  for (const std::string& entry : entries) {
    // The extension judged as PictureFileTypes does: lower-cased, without a trailing ".qlc".
    const std::string extension = PictureFileTypes(entry).substr(1);
    // Items are added in the order of the entries, so the chosen index serves for both. Selecting
    // each item as it is added leaves the last one preselected.
    dialog.rg->SetItemIndex(dialog.rg->AddItem(GetText(language, "SelectImage_" + extension, extension)));
  }
  if (RunModal(&dialog) != mrOk) return {};
  const int chosen = dialog.rg->ItemIndex();
  return chosen >= 0 && chosen < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(chosen)] : std::string();
}

// Picture nodes go to the "image" window, other nodes to "popup". Nothing happens unless the
// sender is a browser and a node and window exist.
void TFQLV1Main::ShowImagePopup(QObject* sender, tQLXDomNode* node) {
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  if (!browser || !node) return;
  QWidget* window = FindPopupWindow(*this, NodeData<TQLXImageData>(node) ? "image" : "popup");
  if (!window) return;
  auto* popup = dynamic_cast<TFPopupWindow*>(window);
  if (popup) popup->SetPicture(browser, node);
  // A picture without a large version has nothing to show: the window stays closed.
  if (!browser->ShowImagePopup(node, AttachPopupSplitPane(window))) {
    // Takes back the picture set above, but a window still on screen keeps it.
    if (popup && !popup->isVisible()) popup->SetPicture(nullptr, nullptr);
    return;
  }
  // A window already showing is repainted and raised; a second modal run is not started for it.
  if (window->isVisible()) {
    window->show();
    window->repaint();
    window->raise();
    return;
  }
  try {
    // Lays the pane out at the picture's size before the modal show.
    window->show();
    // One pixel more guarantees a real size change, since resizing to the same size would do
    // nothing.
    window->resize(window->width() + 1, window->height());
    window->repaint();
    window->hide();
  } catch (const std::exception& error) {
    // A failed layout pass is only logged; the modal show still follows.
    LogDebug("ShowImagePopup:" + std::string(error.what()));
  }
  RunModal(window);
}
