#pragma once
// The drawing aids of the diagnostic window: one setting for the whole program, which every
// browser reads when it lays out a page.

struct TDrawingAids {
  bool FrameTables = false;      // "Alle Tabellen Rahmen"
  bool FrameParagraphs = false;  // "Alle Absätze mit Rahmen"
  bool Profiler = false;         // load and layout times logged
};
