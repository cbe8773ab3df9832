#pragma once
// The readable source of a publication (examples/demo is one) and its loader into the
// writer's model. A source folder holds:
//
//   Quillarium.cfg                  the product configuration, taken as it is; without
//                                   [Index] it gets the full text "qlidx" (type 3) and the
//                                   register "stichwort" (type 1) of the books it can name
//   KeySynonym.cfg, KeyPhonetic.cfg, KeyWordWrap.cfg, KeyEntity.cfg
//                                   the rule files (without KeyEntity.cfg the letter entities)
//   <layout>.qllsrc                 a layout in the source form (qlxsource.h, the layout
//                                   vocabulary), written as <layout>.qll; <layout>.cfg
//                                   beside it, its variable file, is copied
//   Symbols/<name>.pic              a picture drawn as characters, written as the symbol
//                                   "<name>.gif" of the symbol database ("u08_herz" is the
//                                   glyph of "&herz;" in text below 10 points)
//   <code>.lll                      a language file of the layouts' "#KEY" texts, copied
//   <book>/mainbook.cfg             one folder a book; "mainbook" is the main book, every
//                                   other folder a book registered beside it (an added book
//                                   when its [Book] Mode says so); its section
//                                   [MainBookInfo] goes into the book's document 0
//   <book>/inhalt.txt               the contents: "Title | link", two blanks of indent a level
//   <book>/register.txt             the register: "keyword | link", a keyword's levels
//                                   separated by " > " ("Tabelle > Kopfzeile")
//   <book>/datum.txt                the day each page was last changed: "dd.mm.yyyy | link"
//   <book>/*.qsrc                   documents in the QLX source form (qlxsource.h), named *.qlx
//   <book>/*.qsub                   sub-documents in the same form, named *.xml (SUBDOC loads them)
//   <book>/*.pic                    pictures drawn as characters, written as *.bmp
//   <book>/*.film                   a film drawn as characters, written as *.avi
//   <book>/medien.txt               the book's media lists: "list | title" (the medium's
//                                   label); the files of a list lie in <book>/<list>/, each
//                                   written as a document is, and its data file stays in the
//                                   book folder (an empty path)
//   <book>/*                        any other file is a document as it is (PDF, HTML ...)
//
// Lines starting with "# " in the text files are comments. Every book gets a full-text
// index of the QLX documents of its container ("qlidx", and "rqlidx" reversed for leading wildcards), the
// phonetic, word-root and word-fragment word indexes of those words, the words of its
// contents titles as the index "titel" ("title" in a book whose [Search] NST is set), the register as the index "stichwort" and the days
// of its pages as the numeric index "datum". Texts are Windows-1252 bytes.

#include <string>
#include <string_view>
#include <vector>

#include "core/routines.h"
#include "publisher/model.h"

namespace publisher {

// A book that the reader's set-up registers in the user's settings (the books key):
// the value name and the book's folder below the publication.
struct TRegisteredBook {
  std::string name;
  std::string folder;
};

struct TPublicationSource {
  TPublicationModel model;
  std::vector<TRegisteredBook> registered;
  // Of the product configuration: the settings key is \SOFTWARE\<group>\<projectName>.
  std::string group = "Quillarium7Q7";
  std::string projectName = "Quillarium7Q7";
};

// False with a reason in *error when the source cannot be read or holds a bad document.
bool LoadPublicationSource(const std::string& nativeFolder, TPublicationSource& source, std::string* error = nullptr);

// The words of a text as the full-text index keys them: runs of letters and digits,
// lower-cased (AnsiLowerCase), in text order.
std::vector<std::string> SplitIndexWords(std::string_view text);

// A picture drawn as characters: lines "farbe C RRGGBB" give each character its colour,
// the other non-comment lines are the rows. The picture as an uncompressed 24-bit BMP;
// a character without a colour or rows of different lengths raise std::invalid_argument.
HBArray PictureFromSource(std::string_view source);

// A film drawn as characters: "farbe" lines as in a picture, then its frames, each begun
// by a line "bild" and drawn as a picture's rows. The film as an uncompressed AVI of 32-bit
// frames, five a second; frames of different sizes raise std::invalid_argument, as do rows
// before the first "bild" and a film without frames.
HBArray VideoFromSource(std::string_view source);

// Writes the registered books into the books key of the user's settings store, with the
// paths of their folders below nativePublicationFolder.
bool RegisterBooks(const TPublicationSource& source, const std::string& nativePublicationFolder,
                   std::string* error = nullptr);

}  // namespace publisher
