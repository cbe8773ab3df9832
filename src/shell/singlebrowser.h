#pragma once
// The single-browser window TFSingleBrowser: a borderless window with one browser that
// shows document files handed to it on the command line and by later starts over the
// instance channel ("singlebrowser <owner> <parent> oneinstance <file>").

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class TBookSet;
class TQLBrowser;
class TTools;

// How other starts find the window.
inline constexpr char SingleBrowserClass[] = "Quillarium7Q7-SingleBrowser";

struct TSingleBrowserContext {
  TBookSet* Books = nullptr;
  TTools* Tools = nullptr;
  // Tells the owner window that this window is ready (WM_SINGLEBROWSER_READY, lParam this
  // window's id); empty: the message to the owner's window on X11 when it exists, else a
  // line "2135 <id>" on standard output.
  std::function<void(int64_t owner, uint64_t self)> NotifyOwner;
};

class TFSingleBrowser : public QWidget {
 public:
  explicit TFSingleBrowser(TSingleBrowserContext context);

  // Only a file that exists and gives bytes replaces the browser shown.
  void ShowFile(const std::string& fileName);
  // A command line of tag COPYDATA_COMMANDLINE: "close" (any case) closes the window, any
  // other text is a file to show, after which the owner is told.
  void WMCopyData(uint32_t tag, const std::string& text);
  // Places the window inside the window of that id where the window system allows it
  // (X11); false elsewhere.
  bool SetParentWindow(int64_t parent);
  void NotifyOwner();

  int64_t FOwner = 0;
  TQLBrowser* FBrowser = nullptr;

 protected:
  // The program's only window: its closing ends the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  TSingleBrowserContext context_;
};
