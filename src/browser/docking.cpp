// Docking of the screen's top strip "CP_CT": a dock frame in the top or bottom dock area of
// a dock host inside the screen panel, floated off into a tool window of its own by its
// title bar and docked back by it; its place is kept in the settings object's in-memory
// store while the program runs.

#include <algorithm>

#include "browser/browser.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/settings.h"
#include "platform/text_qt.h"

namespace {

constexpr char kSection[] = "CP_CT";
constexpr int32_t kDefaultPlace = 200;
// The dock orientation written for a docked strip: docked vertically, one above the other.
constexpr int32_t kVerticalOrientation = 2;

Qt::DockWidgetArea AreaOfSite(int32_t site) {
  return site >= TQLBrowser::BottomDockSite ? Qt::BottomDockWidgetArea : Qt::TopDockWidgetArea;
}

}  // namespace

TMemIniFile& TQLBrowser::DockStore() {
  if (FContext.Settings) return FContext.Settings->FSessionIni;
  if (!FOwnDockStore) FOwnDockStore = std::make_unique<TMemIniFile>();
  return *FOwnDockStore;
}

QWidget* TQLBrowser::BuildDockSites(QWidget* parent) {
  auto* host = new QMainWindow(parent);
  // A dock host inside the screen, not a window of its own.
  host->setWindowFlags(Qt::Widget);
  host->setObjectName("dockhost");
  host->setDockOptions(QMainWindow::AnimatedDocks);
  host->setAutoFillBackground(false);
  auto* client = new TPanel(host);
  client->setObjectName("dockclient");
  client->SetBevelOuter(TBevelCut::bvNone);
  client->SetBevelInner(TBevelCut::bvNone);
  if (auto* panel = dynamic_cast<TPanel*>(parent)) client->SetColor(panel->Color());
  host->setCentralWidget(client);
  SetAlign(host, TAlign::alClient);
  host->show();
  AlignControls(parent);
  FDockHost = host;
  return client;
}

void TQLBrowser::DockTopPanel(TPanel* panel) {
  if (!FDockHost || !panel) return;
  auto* frame = new QDockWidget(plat::ToQString(panel->Caption()), FDockHost);
  frame->setObjectName("CP_CT_dock");
  frame->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  frame->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                     QDockWidget::DockWidgetClosable);
  SetAlign(panel, TAlign::alNone);
  frame->setWidget(panel);
  FDockFrame = frame;
  bool placed = false;
  try {
    placed = RestoreDockedPanel();
  } catch (const std::exception& error) { LogError("Exception in RestoreDockedPanel:" + std::string(error.what())); }
  if (!placed) FDockHost->addDockWidget(Qt::TopDockWidgetArea, frame, Qt::Vertical);
}

bool TQLBrowser::RestoreDockedPanel() {
  if (!FDockHost || !FDockFrame) return false;
  const TMemIniFile& store = DockStore();
  const int32_t top = store.ReadInteger(kSection, "Top", kDefaultPlace);
  const int32_t left = store.ReadInteger(kSection, "Left", kDefaultPlace);
  const int32_t height = store.ReadInteger(kSection, "Height", kDefaultPlace);
  const int32_t width = store.ReadInteger(kSection, "Width", kDefaultPlace);
  const int32_t host = std::min(store.ReadInteger(kSection, "Dock Host", TopDockSite), BottomDockSite);
  const bool visible = store.ReadBool(kSection, "Visible", true);
  bool result = true;
  if (!store.ReadBool(kSection, "Docked", true)) {
    // Floating at the stored place, with no size limits of its own.
    FDockHost->addDockWidget(AreaOfSite(host), FDockFrame, Qt::Vertical);
    FDockFrame->setFloating(true);
    FDockFrame->setGeometry(left, top, std::max(1, width), std::max(1, height));
  } else if (store.SectionExists(kSection)) {
    FDockHost->addDockWidget(AreaOfSite(host), FDockFrame, Qt::Vertical);
  } else {
    result = false;
  }
  FDockFrame->setVisible(visible);
  return result;
}

void TQLBrowser::SaveDockedPanel() {
  if (!FDockFrame || !FTopArea) return;
  TMemIniFile& store = DockStore();
  const bool floating = FDockFrame->isFloating();
  store.WriteBool(kSection, "Docked", !floating);
  try {
    store.WriteInteger(kSection, "Dock Host", floating ? 0 : DockHost());
    store.WriteInteger(kSection, "Height", FTopArea->height());
    store.WriteInteger(kSection, "Width", FTopArea->width());
    // A floating strip's place is that of its window's inside, as it is put back.
    const QRect placed = floating ? FDockFrame->geometry() : FTopArea->geometry();
    store.WriteInteger(kSection, "Top", placed.y());
    store.WriteInteger(kSection, "Left", placed.x());
    store.WriteBool(kSection, "Visible", !FDockFrame->isHidden());
    if (!floating) store.WriteInteger(kSection, "Orientation", kVerticalOrientation);
  } catch (...) {}
}

int32_t TQLBrowser::DockHost() const {
  if (!FDockHost || !FDockFrame || FDockFrame->isFloating()) return 0;
  switch (FDockHost->dockWidgetArea(FDockFrame)) {
    case Qt::TopDockWidgetArea: return TopDockSite;
    case Qt::BottomDockWidgetArea: return BottomDockSite;
    default: return 0;
  }
}

void TQLBrowser::HideFloatingPanel() {
  if (FDocking && Floating() && !FDockFrame->isHidden()) FDockFrame->hide();
}

void TQLBrowser::ShowFloatingPanel() {
  if (FDocking && Floating() && FDockFrame->isHidden()) FDockFrame->show();
}
