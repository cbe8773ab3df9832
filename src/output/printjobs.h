#pragma once
// The print jobs (tPRINT_JOBS) with the names the layout and the print commands give them,
// the count texts of the print dialog and the printer status texts.

#include <cstdint>
#include <string>

class TQLLanguage;
class TTools;

enum tPRINT_JOBS : uint8_t {
  PRT_NIX,
  PRT_SELECTION,
  PRT_DOKUMENT,
  PRT_PRINTMARKS,
  PRT_BOOK,
  PRT_ALL,
  PRT_NOTELIST,
  PRT_BOOKMARKLIST,
  PRT_SEARCH,
  PRT_BASKET,
  PRT_SITEIDS,
  PRT_SEARCHRESULT,
  PRT_STYLESHEET,
  PRT_NODE,
  PRT_SIMULATE,
};

struct TPrintJobName {
  tPRINT_JOBS Job = PRT_NIX;
  std::string Param;
};

// A VALUES entry of the print selection group (trimmed first).
TPrintJobName PrintJobFromValue(const std::string& value);
// A print command's job name; PRT_SELECTGROUP names selectGroupJob.
TPrintJobName PrintJobByName(const std::string& name, tPRINT_JOBS selectGroupJob);

// A user option of the settings object; empty without one.
std::string PrintOption(const TTools* settings, const char* name);

// "" below 1; "%d Dokument" for 1; "%d Dokumente" above.
std::string FormatDocumentCount(const TQLLanguage* language, int32_t count);
std::string FormatResultPageCount(const TQLLanguage* language, int32_t count);

// Status flags of a printer, tested in this order; the first one set is shown.
inline constexpr uint32_t PRINTER_STATUS_ERROR = 0x2;
inline constexpr uint32_t PRINTER_STATUS_PAPER_PROBLEM = 0x20;
inline constexpr uint32_t PRINTER_STATUS_OFFLINE = 0x80;
inline constexpr uint32_t PRINTER_STATUS_IO_ACTIVE = 0x100;
inline constexpr uint32_t PRINTER_STATUS_NOT_AVAILABLE = 0x1000;
inline constexpr uint32_t PRINTER_STATUS_INITIALIZING = 0x8000;
inline constexpr uint32_t PRINTER_STATUS_TONER_LOW = 0x40000;
inline constexpr uint32_t PRINTER_STATUS_OUT_OF_MEMORY = 0x200000;
inline constexpr uint32_t PRINTER_STATUS_DOOR_OPEN = 0x400000;

// The text of the first flag set in the status, "Bereit" when none of them is.
std::string PrinterStatusText(uint32_t status);

// A CUPS printer's state as status flags: stopped is offline, or an error when the
// reasons name one; processing is data communication; idle is ready. reasons: the
// printer's state reasons as CUPS words ("media-empty-error", "door-open-report").
enum class TCupsPrinterState { Idle, Processing, Stopped };
uint32_t CupsPrinterStatus(TCupsPrinterState state, const std::string& reasons);
