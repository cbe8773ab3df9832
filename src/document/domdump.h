#pragma once
// Plain views of a DOM tree for people and scripts: the "dom" and "text" forms that the
// inspect program prints.

#include <string>

#include "document/domnode.h"
#include "document/vocabulary.h"

// One node a line (LF), two blanks of indent a level: an element as its name and each
// attribute as name="value" (names as the vocabulary spells them, "#" and the code for an
// unknown one), a text node as its text in double quotes. In texts and values a backslash,
// a double quote, CR, LF and TAB are written \\, \", \r, \n and \t, so every node keeps to
// its line. The reader's nameless root (code 0, no parent) is not written: its children
// stand at level 0. Any depth; null gives "".
std::string DomToLines(const tQLXDomNode* node, TQLXVocabulary vocabulary);

// The text of the tree as GetNodeText gives it for the root.
std::string DomPlainText(const tQLXDomNode* root);
