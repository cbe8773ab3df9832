#pragma once
// What the print dialog's panes, the preview pane and the print commands need of the main
// window: the settings object, the book set, the default browser, queries and stylesheets,
// and the browsers they print through.

#include <memory>
#include <string>

class QPrinter;
class QWidget;
class TBookSet;
class TStringList;
class TTools;
class tQLXDomNode;
class IPrintBrowsers;

class IPrintJobHost {
 public:
  virtual ~IPrintJobHost() = default;
  virtual TTools* Settings() const = 0;
  virtual TBookSet* Books() const = 0;
  // The browser of the empty target name; null when the layout has none.
  virtual QWidget* DefaultBrowser() const = 0;
  // The query's hits ("%PRINTSTEP%" and other variables expanded); null when refused.
  virtual std::unique_ptr<TStringList> QueryHitList(const std::string& query) = 0;
  // The tree transformed by the stylesheet of that name; null when it gives nothing.
  virtual std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode* root, const std::string& name) = 0;
  virtual IPrintBrowsers& Browsers() = 0;
  // The printer in use (FMainPrinter); null when no printer is installed.
  virtual QPrinter* MainPrinter() const = 0;
  // Tells the reader of a print that failed (a PDF file that could not be written), in the
  // main window's message box.
  virtual void ShowPrintFailure(const std::string& /*text*/) {}
};
