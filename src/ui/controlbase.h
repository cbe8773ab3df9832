#pragma once
// The control layer the widgets stand on: colours with the system colours, alignment of
// children and anchors, events, and messages posted to a control.

#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>

#include "core/messages.h"
#include "core/routines.h"
#include "platform/canvas.h"

class QFont;
class QWidget;

// --- Colours -----------------------------------------------------------------------------

// System colours are 0x80000000 | the system's colour index; they are resolved only when
// painting, so a control keeps "button face" and follows the palette.
inline constexpr TColor clScrollBar = 0x80000000u;
inline constexpr TColor clActiveCaption = 0x80000002u;
inline constexpr TColor clWindow = 0x80000005u;
inline constexpr TColor clWindowFrame = 0x80000006u;
inline constexpr TColor clWindowText = 0x80000008u;
inline constexpr TColor clHighlight = 0x8000000Du;
inline constexpr TColor clHighlightText = 0x8000000Eu;
inline constexpr TColor clBtnFace = 0x8000000Fu;
inline constexpr TColor clBtnShadow = 0x80000010u;
inline constexpr TColor clGrayText = 0x80000011u;
inline constexpr TColor clBtnText = 0x80000012u;
inline constexpr TColor clBtnHighlight = 0x80000014u;
inline constexpr TColor clNone = 0x1FFFFFFFu;
inline constexpr TColor clBlack = 0x000000u;
inline constexpr TColor clWhite = 0xFFFFFFu;
inline constexpr TColor clGray = 0x808080u;
inline constexpr TColor clSilver = 0xC0C0C0u;
inline constexpr TColor clRed = 0x0000FFu;
inline constexpr TColor clBlue = 0xFF0000u;
inline constexpr TColor clYellow = 0x00FFFFu;

// The colour to paint with; system colours come from the application's palette.
QColor ColorToQColor(TColor color);
// 0xBBGGRR of an opaque colour.
TColor QColorToColor(const QColor& color);
// Canvases take plain 0xBBGGRR: system colours are looked up in the palette here.
inline TColor PlainColor(TColor color) { return (color & 0x80000000u) ? QColorToColor(ColorToQColor(color)) : color; }
// A widget's font as the canvases take it, in the given colour.
TCanvasFont CanvasFontOf(const QFont& font, TColor color);
// The widget font of a canvas font (its colour aside).
QFont QFontOf(const TCanvasFont& font);

// --- Events ------------------------------------------------------------------------------

// A control's notification to its owner; the sender is the control.
using TNotifyEvent = std::function<void(QObject* sender)>;

inline void Fire(const TNotifyEvent& event, QObject* sender) {
  if (event) event(sender);
}

// --- Alignment and anchors ---------------------------------------------------------------

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
inline constexpr unsigned DefaultAnchors = akLeft | akTop;

// An aligned child fills its side of its parent's remaining client area, in the order
// top, bottom, left, right, client; within one kind by position, ties in creation order.
// A child without alignment keeps the distances to the sides it is anchored to when the
// parent is resized. Both take effect at once and on every later resize of the parent
// and every show, hide, move or resize of an aligned child. A window not shown yet hears
// of its resizes only when it is shown: AlignControls places its children before that.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);
void SetAnchors(QWidget* control, unsigned anchors);
unsigned GetAnchors(const QWidget* control);

// The part of a container that aligned children share; a container that reserves a
// border (a panel's bevels) sets it, otherwise the whole client area.
void SetAlignInsets(QWidget* container, int inset);
// Places the container's aligned children now.
void AlignControls(QWidget* container);

// The control's own visible flag (not whether it shows on screen now: during a build no
// window shows yet).
inline bool IsVisibleFlag(const QWidget* control);

// --- Posted messages ---------------------------------------------------------------------

// A message posted to a control: handled later on the GUI thread, after the poster has
// returned; dropped when the control is gone by then.
class TMessageEvent : public QEvent {
 public:
  TMessageEvent(uint32_t message, intptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), Msg(message), WParam(wParam), LParam(lParam) {}
  static QEvent::Type EventType();

  uint32_t Msg;
  intptr_t WParam;
  intptr_t LParam;
};

void PostMessageTo(QObject* target, uint32_t message, intptr_t wParam, intptr_t lParam);
// Runs the call later on the target's thread, unless the target is gone by then.
void PostCall(QObject* target, std::function<void()> call);

// Runs a control's handler so that no exception leaves it: what it throws is logged as
// "Exception in " + context + ":" + the message.
void GuardedHandler(const std::string& context, const std::function<void()>& handler);
// The control's name as the logs show it (Windows-1252).
std::string ControlName(const QObject* control);

// --- Change handlers ---------------------------------------------------------------------

// The change handler of an edit (a line edit or a memo): one at a time, run on every change
// of its text, as the control's own event. Whoever stands in for it for a while (the word
// picker on its edit) takes the handler, sets its own and puts the taken one back. An empty
// handler runs nothing.
void SetChangeHandler(QWidget* control, TNotifyEvent handler);
TNotifyEvent GetChangeHandler(const QWidget* control);

// --- Inline ------------------------------------------------------------------------------

#include <QWidget>

inline bool IsVisibleFlag(const QWidget* control) { return control && !control->isHidden(); }

// --- Forms and menus ---------------------------------------------------------------------

class QMenu;

// Modal results a control hands to its form.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrNo = 7;

// A window that takes a modal result from its controls (a dialog closes with it).
class IModalResultForm {
 public:
  virtual ~IModalResultForm() = default;
  virtual void SetModalResult(int result) = 0;
};

// Hands the modal result to the nearest enclosing form, walking up the parents: a window
// that takes modal results, or a dialog, which closes with it. False when none encloses.
bool SetEnclosingModalResult(QWidget* control, int result);

// Shows a popup menu at a screen position and returns once it has closed. Controls hold
// one so a test can stand in for the modal menu loop.
using TPopupMenuRunner = std::function<void(QMenu* menu, QPoint globalPosition)>;
void RunPopupMenu(const TPopupMenuRunner& runner, QMenu* menu, QPoint globalPosition);
