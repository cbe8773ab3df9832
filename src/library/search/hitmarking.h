#pragma once
// The book library's side of the search-hit marking of documents: the word-separator table,
// the configured index types and the NST mode of the book set, and the synonym expander of
// the reader, installed into the document engine.

// Makes every new QLX reader mark hits, with this library's services. Repeating it
// changes nothing.
void InstallHitMarking();

// Makes the stylesheet transformation fill HIT elements with the reader's notes of the
// settings object's book set available.
void InstallHitFilling();
