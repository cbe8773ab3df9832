// The view commands of the main window: a side pane collapsed and restored, font and
// picture sizes, reading aloud, the help document, and the stylesheet transform the output
// commands apply to a shown document.

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "browser/browser.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xslt.h"
#include "library/bookset/bookset.h"
#include "library/bookset/xsltbookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/speechcontrol.h"
#include "ui/controlbase.h"
#include "layout/layoutpanes.h"

namespace {

// Window updates held back while the pane changes its size, and let go on every way out.
class TUpdatesLocked {
 public:
  // The window must not be null and must outlive the lock; letting updates go again repaints it
  // once with the final sizes.
  explicit TUpdatesLocked(QWidget* window) : window_(window) { window_->setUpdatesEnabled(false); }
  ~TUpdatesLocked() { window_->setUpdatesEnabled(true); }
  TUpdatesLocked(const TUpdatesLocked&) = delete;
  TUpdatesLocked& operator=(const TUpdatesLocked&) = delete;

 private:
  QWidget* window_;
};

// A pane aligned neither to a side nor to top or bottom matches neither test, so it has no extent
// that FuncSplitZoom could collapse.
bool Horizontal(TAlign align) { return align == TAlign::alLeft || align == TAlign::alRight; }
bool Vertical(TAlign align) { return align == TAlign::alTop || align == TAlign::alBottom; }

// Empty parts are kept, so positions stay meaningful: "2,,20" gives "2", "" and "20", and an empty
// text gives one empty part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator);; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

// A negative size counts by its magnitude. The upper limit is applied last and wins if the limits
// cross: size -12, step 2, limits 8 and 13 give 12 + 2 = 14, cut to 13.
int32_t FontZoomSize(int32_t size, int32_t step, int32_t min, int32_t max) {
  return std::min(max, std::max(min, std::abs(size) + step));
}

// The parameter is a component reference, optionally followed by "^" and a state; without a state
// each call toggles. FSplitZoomed says which way to go and afterwards what was reached.
// FSplitZoomSize and FSplitZoomPosition keep the extent from before the collapse; there is one
// such pair for all panes, and size 0 means that nothing is kept.
void TFQLV1Main::FuncSplitZoom(QObject* sender) {
  std::string text = FActions.GetActionParameter(sender, "func_splitzoom", "", "");
  std::string reference = text;
  std::string state;
  bool stated = false;
  if (const size_t caret = text.find('^'); caret != std::string::npos) {
    reference = text.substr(0, caret);
    state = text.substr(caret + 1);
    stated = true;
  }
  auto* control = qobject_cast<QWidget*>(FindComponentByRef(reference));
  if (control) {
    // "0" asks for the collapsed pane back, any other state for a collapse.
    if (stated) FSplitZoomed = plat::Trim(state) == "0";
    const TAlign align = GetAlign(control);
    if (FSplitZoomed) {
      if (FSplitZoomSize <= 0) {
        // Nothing is kept to restore, as when "0" is asked for a pane that was not collapsed: only
        // the flag is put right.
        FSplitZoomed = false;
      } else if (Horizontal(align) || Vertical(align)) {
        FSplitZoomed = false;
        TUpdatesLocked locked(this);
        if (Horizontal(align))
          control->setGeometry(FSplitZoomPosition, control->y(), FSplitZoomSize, control->height());
        else
          control->setGeometry(control->x(), FSplitZoomPosition, control->width(), FSplitZoomSize);
        // Clearing the size marks the kept extent as used, so that the next collapse measures the
        // pane afresh.
        FSplitZoomSize = 0;
      } else {
        FSplitZoomed = false;
      }
    } else if (FSplitZoomSize != 0) {
      // An extent is already kept. Measuring again would overwrite it with the collapsed pane's 0,
      // and the pane could not come back.
      FSplitZoomed = true;
    } else {
      FSplitZoomed = true;
      TUpdatesLocked locked(this);
      if (Horizontal(align)) {
        // Size and position are read before the resize: a left pane 240 wide at x 0 keeps 240 and
        // 0, then shrinks to width 0.
        FSplitZoomSize = control->width();
        FSplitZoomPosition = control->x();
        control->resize(0, control->height());
      } else if (Vertical(align)) {
        FSplitZoomSize = control->height();
        FSplitZoomPosition = control->y();
        control->resize(control->width(), 0);
      }
    }
    const size_t colon = reference.find(':');
    const std::string name = colon == std::string::npos ? reference : reference.substr(colon + 1);
    // The controls are named by the part after the colon. For a reference "x:Left" just collapsed,
    // HASSPLITLeftON is called with false and HASSPLITLeftOFF with true; after a restore it is the
    // other way round.
    ShowStateControls("HASSPLIT" + name + (FSplitZoomed ? "ON" : "OFF"), false);
    ShowStateControls("HASSPLIT" + name + (FSplitZoomed ? "OFF" : "ON"), true);
  }
  // The follow-up action runs even when no component was found for the reference.
  const std::string call = FActions.GetActionParameter(sender, "func_splitzoom", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// The parameter reads "step,min,max^target^target", and whatever follows a "|" is cut off. A
// target is either "OPTION:" with a key, whose stored number is changed, or a component reference
// to a browser or a tree pane; other components are passed over.
void TFQLV1Main::FuncFontZoom(QObject* sender) {
  std::string text = FActions.GetActionParameterText(sender, "func_fontzoom");
  if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
  const size_t caret = text.find('^');
  std::vector<std::string> numbers = SplitAt(text.substr(0, caret), ',');
  // Brings the list to exactly three entries, so that the loop below can index it even when the
  // limits were left out.
  numbers.resize(3);
  int32_t values[3] = {};
  for (size_t i = 0; i < 3; ++i) values[i] = ParseInt(BuildSearchQuery(plat::Trim(numbers[i])));
  const int32_t step = values[0], min = values[1], max = values[2];
  // Three zeros mean that no zoom was given; the targets stay as they are, but the CALL action
  // below still runs.
  if (step != 0 || min != 0 || max != 0) {
    const std::vector<std::string> targets =
        caret == std::string::npos ? std::vector<std::string>() : SplitAt(text.substr(caret + 1), '^');
    for (const std::string& given : targets) {
      const std::string target = plat::Trim(given);
      if (target.starts_with("OPTION:")) {
        const std::string key = target.substr(7);
        // Program options come from the settings store only.
        if (!context_.Tools || key.empty() || IsProgramOption(key)) continue;
        const int32_t size = FontZoomSize(ParseInt(context_.Tools->FOptions.Values(key)), step, min, max);
        context_.Tools->FOptions.SetValue(key, std::to_string(size));
        continue;
      }
      QObject* component = FindComponentByRef(target);
      if (auto* browser = dynamic_cast<TQLBrowser*>(component)) {
        browser->FFont.Size = FontZoomSize(browser->FFont.Size, step, min, max);
        browser->Relayout(false);
      } else if (auto* pane = dynamic_cast<ILayoutTreePane*>(component)) {
        auto* widget = qobject_cast<QWidget*>(component);
        if (!widget) continue;
        QFont font = widget->font();
        const int32_t size = FontZoomSize(font.pointSize(), step, min, max);
        TCanvasFont canvasFont;
        canvasFont.Name = plat::FromQString(font.family());
        canvasFont.Size = size;
        // One bit for each style: a bold, underlined font gives 1 + 4 = 5.
        canvasFont.Style = static_cast<uint8_t>((font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                                                (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0));
        // When the pane refuses the font, the widget keeps its old one too; the next step is
        // reckoned from the widget's font, so the two must not drift apart.
        if (!pane->SetTreeFont(canvasFont)) continue;
        // Qt accepts only point sizes above 0, and an upper limit of 0 can bring the result down
        // to 0.
        if (size > 0) font.setPointSize(size);
        widget->setFont(font);
      }
    }
  }
  const std::string call = FActions.GetActionParameter(sender, "func_fontzoom", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// The zoom is the one whole number in the combo box's text. Other characters become spaces, so
// "125 %" gives 125, while "1.5" becomes "1 5" and is ignored for its inner space. At most nine
// digits are taken, which keeps the number within 32 bits.
void TFQLV1Main::FuncSetPictureZoom(QObject* sender) {
  auto* combo = qobject_cast<QComboBox*>(sender);
  if (!combo) return;
  std::string text = plat::FromQString(combo->currentText());
  for (char& c : text)
    if (c < '0' || c > '9') c = ' ';
  text = plat::Trim(text);
  if (text.empty() || text.find(' ') != std::string::npos || text.size() > 9) return;
  const int32_t zoom = ParseInt(text);
  // One browser can be registered under several target names; it is zoomed and laid out once.
  std::vector<TQLBrowser*> done;
  for (const auto& [name, target] : FControls.FBrowserTargets) {
    auto* browser = dynamic_cast<TQLBrowser*>(target.data());
    if (!browser || std::find(done.begin(), done.end(), browser) != done.end()) continue;
    done.push_back(browser);
    // Caught for each browser, so that a failure in one does not keep the rest from being zoomed.
    try {
      browser->SetPictureZoom(zoom);
      browser->Relayout(false);
    } catch (const std::exception& error) { LogError("Exception in func_setPictureZoom:" + std::string(error.what())); }
  }
}

// Any running speech is stopped first. If the text equals the last one spoken, nothing new starts,
// so a second call on the same document ends the reading.
void TFQLV1Main::FuncSpeak(QObject*) {
  try {
    auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
    if (!browser) return;
    std::string text;
    browser->GetDocumentText(text);
    text = plat::Trim(text);
    if (text.empty()) return;
    if (FSpeechControl) {
      TSpeechControl* old = FSpeechControl;
      FSpeechControl = nullptr;
      // Detached before Stop, so that stopping does not come back through SpeechStopped for a
      // control already being retired here.
      old->OnStop = nullptr;
      old->Stop();
      old->deleteLater();
    }
    if (text == FLastSpokenText) return;
    TSpeechControl* control =
        context_.MakeSpeechControl ? context_.MakeSpeechControl(this) : new TSpeechControl(this);
    if (!control) return;
    FSpeechControl = control;
    FLastSpokenText = text;
    // The handlers are set before Speak, so that an end reported while Speak is still running is
    // handled as well.
    control->OnStop = [this](TSpeechControl* sender) { SpeechStopped(sender); };
    control->OnClick = [](TSpeechControl* sender) { sender->Stop(); };
    control->SetText(plat::ToQString(text));
    control->SetRate(0);
    control->Speak();
  } catch (const std::exception& error) { LogError("Exception in func_speak:" + std::string(error.what())); }
}

void TFQLV1Main::SpeechStopped(TSpeechControl* control) {
  if (!control) return;
  // Only the current control is forgotten; a late stop from an older one must not clear its
  // successor.
  if (FSpeechControl == control) FSpeechControl = nullptr;
  control->OnStop = nullptr;
  // The control is still inside its own OnStop call here, so its deletion has to wait for the
  // event loop.
  control->deleteLater();
}

// The parameter is "link,target", both optional. A bare XML name gets the main book's folder:
// "Index.XML,side" opens "mainbook/mainbook/Index.XML" in "side". A link with a slash is passed on
// as it is.
void TFQLV1Main::FuncHelp(QObject* sender) {
  const std::string text = FActions.GetActionParameterText(sender, "func_help");
  std::string link = text;
  std::string target;
  if (const size_t comma = text.find(','); comma != std::string::npos) {
    link = text.substr(0, comma);
    target = text.substr(comma + 1);
  }
  link = plat::Trim(link);
  target = plat::Trim(target);
  if (link.empty()) link = "help_content.xml";
  if (plat::AnsiLowerCase(link).find(".xml") != std::string::npos && link.find('/') == std::string::npos)
    link = "mainbook/mainbook/" + link;
  LinkClicked(this, link, "", target);
}

// Returns a new tree that the caller owns, or null without a root, without a name or for a name
// that holds a folder.
std::unique_ptr<tQLXDomNode> TFQLV1Main::ApplyStylesheet(tQLXDomNode* root, const std::string& name) {
  if (!root || name.empty()) return nullptr;
  // Names may come from component values: only a file of the stylesheet folder itself.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == ".." || name == ".") {
    LogError("Stylesheet name with a folder:" + name);
    return nullptr;
  }
  TQLXSLT xslt;
  // The transform gets only a plain pointer to these documents, so they have to live until
  // Transform has returned.
  std::unique_ptr<TBookSetXSLTDocuments> documents;
  if (TBookSet* books = Books()) {
    documents = std::make_unique<TBookSetXSLTDocuments>(*books);
    xslt.BookSet = documents.get();
  }
  return xslt.Transform(root, vocDocument, LoadStyleSheet(name));
}
