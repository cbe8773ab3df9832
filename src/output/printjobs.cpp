/*
 * Turns names into print jobs, and counts and printer states into display texts. Both name lookups
 * try whole names before prefixes and end at PRT_NIX when nothing fits; PrintJobByName knows some
 * further names, while PrintJobFromValue trims its input. CupsPrinterStatus produces the same flag
 * bits that PrinterStatusText reads, so its result can be passed straight on.
 */
#include "output/printjobs.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/language.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/text.h"

namespace {

// These must match as a whole: PRT_SEARCH is also the beginning of PRT_SEARCHRESULT, which
// WithParam has to receive.
constexpr std::array<std::pair<std::string_view, tPRINT_JOBS>, 8> kExactNames = {{
    {"PRT_SELECTION", PRT_SELECTION},
    {"PRT_DOKUMENT", PRT_DOKUMENT},
    {"PRT_PRINTMARKS", PRT_PRINTMARKS},
    {"PRT_BOOK", PRT_BOOK},
    {"PRT_ALL", PRT_ALL},
    {"PRT_NOTELIST", PRT_NOTELIST},
    {"PRT_BOOKMARKLIST", PRT_BOOKMARKLIST},
    {"PRT_SEARCH", PRT_SEARCH},
}};

bool Exact(const std::string& name, tPRINT_JOBS& job) {
  for (const auto& [text, value] : kExactNames)
    if (name == text) {
      job = value;
      return true;
    }
  return false;
}

// The text between the first "(" and the last ")"; empty without a ")" after the "(".
std::string BracketParam(const std::string& name) {
  const size_t open = name.find('(');
  if (open == std::string::npos) return {};
  const size_t close = name.rfind(')');
  if (close == std::string::npos || close < open) return {};
  // Searching for the last ")" keeps inner brackets: "PRT_STYLESHEET(a(b)c)" has its brackets at
  // 14 and 20 and yields the 5 characters "a(b)c".
  return name.substr(open + 1, close - open - 1);
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The prefixed names both mappings share; false for none of them.
bool Prefixed(const std::string& name, TPrintJobName& result) {
  // Whatever follows the prefix is ignored, so "PRT_BASKET_2" is PRT_BASKET too.
  if (StartsWith(name, "PRT_BASKET")) {
    result.Job = PRT_BASKET;
  } else if (StartsWith(name, "PRT_SITEIDS")) {
    result.Job = PRT_SITEIDS;
  } else {
    return false;
  }
  return true;
}

bool WithParam(const std::string& name, TPrintJobName& result) {
  if (StartsWith(name, "PRT_SEARCHRESULT")) {
    result.Job = PRT_SEARCHRESULT;
  } else if (StartsWith(name, "PRT_STYLESHEET")) {
    result.Job = PRT_STYLESHEET;
  } else {
    return false;
  }
  // A name without brackets is still accepted and leaves Param empty.
  result.Param = BracketParam(name);
  return true;
}

std::string FormatCount(const TQLLanguage* language, int32_t count, const char* oneKey, const char* one,
                        const char* manyKey, const char* many) {
  if (count < 1) return {};
  if (count == 1) return GetText(language, oneKey, one, {count});
  return GetText(language, manyKey, many, {count});
}

}  // namespace

std::string PrintOption(const TTools* settings, const char* name) {
  return settings ? settings->FOptions.Values(name) : std::string();
}

TPrintJobName PrintJobFromValue(const std::string& value) {
  const std::string name = plat::Trim(value);
  TPrintJobName result;
  // Each helper writes to result only when it matches, so a failed attempt leaves nothing behind
  // for the next one.
  if (Exact(name, result.Job) || Prefixed(name, result) || WithParam(name, result)) return result;
  return {};
}

TPrintJobName PrintJobByName(const std::string& name, tPRINT_JOBS selectGroupJob) {
  TPrintJobName result;
  if (name.empty()) return result;
  if (Exact(name, result.Job) || Prefixed(name, result)) return result;
  if (StartsWith(name, "PRT_SELECTGROUP")) {
    result.Job = selectGroupJob;
    return result;
  }
  if (WithParam(name, result)) return result;
  if (StartsWith(name, "PRT_NODE")) {
    result.Job = PRT_NODE;
  } else if (name.find("SIMULATE") != std::string::npos) {
    result.Job = PRT_SIMULATE;
  }
  return result;
}

std::string FormatDocumentCount(const TQLLanguage* language, int32_t count) {
  return FormatCount(language, count, "PrintSelect_Document", "%d Dokument", "PrintSelect_Documents", "%d Dokumente");
}

std::string FormatResultPageCount(const TQLLanguage* language, int32_t count) {
  return FormatCount(language, count, "PrintSelect_ResultSite", "%d Ergebnisseite", "PrintSelect_ResultSites",
                     "%d Ergebnisseiten");
}

std::string PrinterStatusText(uint32_t status) {
  // The order of the rows decides which text wins when several flags are set. Umlauts are single
  // Latin-1 bytes, not UTF-8. The last literal is split because the hex escape would otherwise
  // swallow the "ff" that follows it.
  static constexpr std::array<std::pair<uint32_t, const char*>, 9> kTexts = {{
      {PRINTER_STATUS_ERROR, "Es liegt ein Druckerfehler vor"},
      {PRINTER_STATUS_PAPER_PROBLEM, "Der Drucker ladet papier mit manuellen Papiereinzug nach"},
      {PRINTER_STATUS_OFFLINE, "Der Drucker ist Offline"},
      {PRINTER_STATUS_IO_ACTIVE, "Eine Datenkomunikation mit dem Drucker findet statt"},
      {PRINTER_STATUS_NOT_AVAILABLE, "Es kann nicht auf den Drucker zugegriffen werden"},
      {PRINTER_STATUS_INITIALIZING, "Der Drucker wird Initialisiert"},
      {PRINTER_STATUS_TONER_LOW, "Der Drucker hat keine Farbe mehr"},
      {PRINTER_STATUS_OUT_OF_MEMORY, "Der Drucker hat nicht gen\xFCgend speicher zum fortsetzen"},
      {PRINTER_STATUS_DOOR_OPEN, "Die klappe des Druckers ist ge\xF6" "ffnet"},
  }};
  for (const auto& [flag, text] : kTexts)
    if (status & flag) return text;
  return "Bereit";
}

// Reasons add flags independently of the state, and the state then adds at most one more. Stopped
// with "media-empty-error" gives 0x20 | 0x2 = 0x22, shown as the printer error; stopped with
// "media-needed" gives 0x20 | 0x80 = 0xA0, shown as the paper text.
uint32_t CupsPrinterStatus(TCupsPrinterState state, const std::string& reasons) {
  const std::string lower = plat::LowerCase(reasons);
  auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  uint32_t status = 0;
  if (has("door-open")) status |= PRINTER_STATUS_DOOR_OPEN;
  if (has("toner-empty") || has("marker-supply-empty")) status |= PRINTER_STATUS_TONER_LOW;
  if (has("media-empty") || has("media-needed") || has("media-jam")) status |= PRINTER_STATUS_PAPER_PROBLEM;
  switch (state) {
    case TCupsPrinterState::Stopped:
      // Any reason containing "-error" counts, whichever device part it concerns.
      status |= has("-error") ? PRINTER_STATUS_ERROR : PRINTER_STATUS_OFFLINE;
      break;
    case TCupsPrinterState::Processing: status |= PRINTER_STATUS_IO_ACTIVE; break;
    case TCupsPrinterState::Idle: break;
  }
  return status;
}
