/*
 * Checks the lookups that turn print names into jobs, and the German texts shown for counts and
 * printer states. Values of a layout group and command names go through separate lookups, and the
 * same name can give different jobs in them, as SIMULATE does. A CUPS state passes through two
 * steps, first to status flags and then from the flags to one text, so a wrong text can come from
 * either step.
 */
#include "output/printjobs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
  const char* name;
  tPRINT_JOBS job;
  const char* param;
};

// Blanks around a value are ignored. PRT_SITEIDS matches as a prefix, while PRT_DOKUMENT must
// match whole. The parameter runs to the last bracket, so inner brackets stay in it, and a bracket
// left open gives an empty one.
TEST(PrintJobs, LayoutValuesMapToJobsWithTheirBracketParameter) {
  const TNameCase cases[] = {
      {"PRT_SELECTION", PRT_SELECTION, ""},
      {" PRT_DOKUMENT ", PRT_DOKUMENT, ""},
      {"PRT_DOKUMENTE", PRT_NIX, ""},  // exact names only
      {"PRT_BASKET(Einkauf)", PRT_BASKET, ""},
      {"PRT_SITEIDSX", PRT_SITEIDS, ""},
      {"PRT_SEARCHRESULT(Such*)", PRT_SEARCHRESULT, "Such*"},
      {"PRT_SEARCHRESULT(a (b) c)", PRT_SEARCHRESULT, "a (b) c"},
      {"PRT_SEARCHRESULT(offen", PRT_SEARCHRESULT, ""},
      {"PRT_STYLESHEET(print.qls)", PRT_STYLESHEET, "print.qls"},
      {"PRT_NODE", PRT_NIX, ""},  // not a choice of the group
      {"SIMULATE", PRT_NIX, ""},
      {"", PRT_NIX, ""},
      {"unbekannt", PRT_NIX, ""},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPrintJobName job = PrintJobFromValue(c.name);
    EXPECT_EQ(job.Job, c.job);
    EXPECT_EQ(job.Param, c.param);
  }
}

TEST(PrintJobs, CommandNamesMapInTableOrder) {
  const TNameCase cases[] = {
      {"", PRT_NIX, ""},
      {"PRT_PRINTMARKS", PRT_PRINTMARKS, ""},
      {"PRT_SELECTGROUP", PRT_BOOK, ""},  // the group's checked job, given as PRT_BOOK here
      {"PRT_SEARCHRESULT(Tabellen UND Zeilen)", PRT_SEARCHRESULT, "Tabellen UND Zeilen"},
      {"PRT_NODE(3)", PRT_NODE, ""},
      {"PRT_SIMULATE_SITEIDS", PRT_SIMULATE, ""},
      {"SIMULATE", PRT_SIMULATE, ""},
      {"PRT_SITEIDS_SIMULATE", PRT_SITEIDS, ""},  // the prefix comes first
      {"TARGET:screen", PRT_NIX, ""},
  };
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPrintJobName job = PrintJobByName(c.name, PRT_BOOK);
    EXPECT_EQ(job.Job, c.job);
    EXPECT_EQ(job.Param, c.param);
  }
  // The second argument is the answer for the group command, so a group with nothing checked gives
  // no job.
  EXPECT_EQ(PrintJobByName("PRT_SELECTGROUP", PRT_NIX).Job, PRT_NIX);
}

// Zero and negative counts give an empty text; 1 takes the singular.
TEST(PrintJobs, CountTextsForOneAndMany) {
  EXPECT_EQ(FormatDocumentCount(nullptr, 0), "");
  EXPECT_EQ(FormatDocumentCount(nullptr, -2), "");
  EXPECT_EQ(FormatDocumentCount(nullptr, 1), "1 Dokument");
  EXPECT_EQ(FormatDocumentCount(nullptr, 12), "12 Dokumente");
  EXPECT_EQ(FormatResultPageCount(nullptr, 1), "1 Ergebnisseite");
  EXPECT_EQ(FormatResultPageCount(nullptr, 3), "3 Ergebnisseiten");
}

TEST(PrintJobs, TheFirstStatusFlagSetIsShownNeverReadyForACombinedFailure) {
  EXPECT_EQ(PrinterStatusText(0), "Bereit");
  EXPECT_EQ(PrinterStatusText(0x8), "Bereit");  // a flag without a text of its own
  EXPECT_EQ(PrinterStatusText(PRINTER_STATUS_OFFLINE), "Der Drucker ist Offline");
  // Offline and error together: the error, which comes first in the order.
  EXPECT_EQ(PrinterStatusText(PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR), "Es liegt ein Druckerfehler vor");
  EXPECT_EQ(PrinterStatusText(PRINTER_STATUS_OFFLINE | 0x8), "Der Drucker ist Offline");
  // Low toner is tested before the open door, whichever side of the | it stands on.
  EXPECT_EQ(PrinterStatusText(PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_TONER_LOW), "Der Drucker hat keine Farbe mehr");
  EXPECT_EQ(PrinterStatusText(PRINTER_STATUS_IO_ACTIVE), "Eine Datenkomunikation mit dem Drucker findet statt");
}

TEST(PrintJobs, CupsStatesMapOntoTheFlags) {
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Idle, "none")), "Bereit");
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Processing, "")),
            "Eine Datenkomunikation mit dem Drucker findet statt");
  // A stopped printer reads as offline when paused, and as an error for the two other reasons
  // here.
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Stopped, "paused")), "Der Drucker ist Offline");
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Stopped, "other-error")),
            "Es liegt ein Druckerfehler vor");
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Stopped, "media-empty-error")),
            "Es liegt ein Druckerfehler vor");
  // The reason alone is enough here, since the printer is idle. The literal is split because the f
  // after \xF6 is a hex digit and would be read as part of the escape.
  EXPECT_EQ(PrinterStatusText(CupsPrinterStatus(TCupsPrinterState::Idle, "door-open-report")),
            "Die klappe des Druckers ist ge\xF6"
            "ffnet");
}

}  // namespace
