#pragma once
// The layout's pane factory: the browsers, the split view, the note pane, the paging bars
// and the navigation panes. Each kind is made by one creator, so a pane's own class takes
// over from its stand-in in one place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/controlfactory.h"
#include "renderer/layoutcontext.h"
#include "renderer/textattr.h"

class IContentsEditHost;
class IContentsOpener;
class IRegisterSelectHost;
class ISearchMainViewHost;
class ISearchPaneHost;
class ISplitPaneHost;
class TBookSet;
class TBrowserOutput;
class TTools;
class TExternObjects;
class TSymbolsDB;
struct TTreeViewHost;
class QPrinter;
struct TFileDialogRequest;
struct TItemPaneContext;

class TPaneFactory : public ILayoutPaneFactory {
 public:
  // None is owned; the browsers read their documents and settings there, and the contents
  // pane hands the pages it opens to the opener (nothing opens without one).
  // The search-results panes hand their overviews to mainView and their bars step through
  // the page's hits through searchHost. The contents pane's edit commands run their editor
  // and questions through editHost.
  // The split views file their new browsers with splitHost; the register pane hands the
  // places of a chosen entry to registerHost.
  TPaneFactory(TBookSet* books, TTools* settings, IContentsOpener* opener = nullptr,
               ISearchMainViewHost* mainView = nullptr, ISearchPaneHost* searchHost = nullptr,
               ISplitPaneHost* splitHost = nullptr, IRegisterSelectHost* registerHost = nullptr,
               TBrowserOutput* output = nullptr, IContentsEditHost* editHost = nullptr,
               TExternObjects* externObjects = nullptr)
      : books_(books),
        settings_(settings),
        opener_(opener),
        mainView_(mainView),
        searchHost_(searchHost),
        splitHost_(splitHost),
        registerHost_(registerHost),
        output_(output),
        editHost_(editHost),
        externObjects_(externObjects) {}
  // Null for a code it does not make.
  QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) override;
  // The word picker's window (IDXSELECTWINDOW), without its own buttons.
  QWidget* CreateLayoutWindow(uint16_t code, QWidget* owner) override;

  // What the note panes print and export through: the lines as rich text, and the printer
  // the reader chose (null when cancelled). Empty: no rich-text export, no printing.
  std::function<std::string(const std::vector<std::string>& lines)> NoteRtf;
  std::function<QPrinter*()> NotePrinter;
  // The file dialogs of the note panes (export, attachments), owned by the given window;
  // empty: Qt's own.
  std::function<std::string(QWidget* owner, const TFileDialogRequest& request)> NoteFileDialog;

 private:
  QWidget* CreateContentsPane(QWidget* container, bool transparent) const;
  QWidget* CreateSearchResultsPane(QWidget* container, bool transparent) const;
  QWidget* CreateSearchResultsBar(QWidget* container) const;
  QWidget* CreatePageHitsBar(QWidget* container) const;
  TItemPaneContext ItemPaneContext() const;
  QWidget* CreateNotePane(QWidget* container, bool transparent) const;
  QWidget* CreateRegisterPane(QWidget* container, bool transparent) const;
  QWidget* CreateIndexHitsPane(QWidget* container, bool transparent) const;
  // The glyph pictures of "&name;" references in the tree panes' captions: the symbol set's,
  // as the document browsers have them.
  const TLayoutContext* CaptionGlyphs() const;
  // The trees' host of every tree pane: the layout's symbols, the caption glyphs, the options.
  TTreeViewHost PaneTreeHost() const;

  TBookSet* books_;
  TTools* settings_;
  IContentsOpener* opener_;
  ISearchMainViewHost* mainView_;
  ISearchPaneHost* searchHost_;
  ISplitPaneHost* splitHost_;
  IRegisterSelectHost* registerHost_;
  TBrowserOutput* output_;  // what the document browsers print and copy through
  IContentsEditHost* editHost_;
  TExternObjects* externObjects_;  // the document browsers' image plug-ins
  mutable std::unique_ptr<TGlyphCache> glyphs_;
  mutable const TSymbolsDB* glyphSymbols_ = nullptr;
  mutable TLayoutContext captionText_;  // outlives the panes that read it
};
