// The commands of the split views: splits from percentages and the way back to one
// browser, with the layout's controls that show which of the two is possible.

#include <QAction>
#include <QWidget>

#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"

// Switches a split pane between split and single view and shows or hides the registered controls
// whose object names begin with a given prefix. Both commands look the pane up by the reference in
// their parameter and leave pane and controls alone when it isn't found. While waiting parts are
// pending, a ShowStateControls call is also recorded in FStateCalls.
void TFQLV1Main::ShowStateControls(const std::string& prefix, bool visible, size_t from) {
  if (FWaitingParts.Pending()) FStateCalls.push_back({false, prefix, visible});
  for (size_t i = from; i < FControls.FStateControls.size(); ++i) {
    const QPointer<QObject>& control = FControls.FStateControls[i];
    // A control already destroyed leaves a null QPointer and is skipped; rfind at position 0
    // matches only the start of the name.
    if (!control || plat::FromQString(control->objectName()).rfind(prefix, 0) != 0) continue;
    if (auto* widget = qobject_cast<QWidget*>(control.data()))
      widget->setVisible(visible);
    else if (auto* action = qobject_cast<QAction*>(control.data()))
      action->setVisible(visible);
  }
}

void TFQLV1Main::FuncResetSplitPane(QObject* sender) {
  const std::string reference = FActions.GetActionParameter(sender, "func_resetsplitpane", "", "");
  auto* pane = dynamic_cast<ILayoutSplitPane*>(FindComponentByRef(reference));
  if (!pane) return;
  pane->ResetSplit();
  ShowStateControls("HASBROWSERSPLITOFF", false);
  ShowStateControls("HASBROWSERSPLITON", true);
}

void TFQLV1Main::FuncSetSplitPane(QObject* sender) {
  const std::string text = FActions.GetActionParameter(sender, "func_setsplitpane", "", "");
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t caret = text.find('^'); ; caret = text.find('^', start)) {
    fields.push_back(text.substr(start, caret == std::string::npos ? std::string::npos : caret - start));
    if (caret == std::string::npos) break;
    start = caret + 1;
  }
  // Exactly three fields make the indexing below valid: "P^50" gives "P", "50" and an empty row
  // text, and a fourth field is dropped.
  fields.resize(3);
  auto* pane = dynamic_cast<ILayoutSplitPane*>(FindComponentByRef(fields[0]));
  if (!pane) return;
  pane->SetColumnSplits(fields[1]);
  pane->SetRowSplits(fields[2]);
  ShowStateControls("HASBROWSERSPLITON", false);
  ShowStateControls("HASBROWSERSPLITOFF", true);
}
