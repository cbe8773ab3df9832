#pragma once
// How far a word reaches past its own text node: the line breaker must not split a word
// where an inline element (bold, a link, a font change) begins inside it. All routines
// measure on the canvas under the state and leave both as they found them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "renderer/layoutstate.h"

class tQLXDomNode;

// The word-wrap characters of the state's context ("-" without a context).
const std::vector<std::string>& WordWrapChars(const tPATTRsize& state);
// Whether any word-wrap entry occurs in the text (exact comparison).
bool HasWordWrapChar(std::string_view text, const tPATTRsize& state);
// Every word-wrap entry (letters in any case) followed by a blank, so a break can follow it.
std::string ExpandWordWrap(std::string_view text, const tPATTRsize& state);

// Width of the node's text up to its first blank (found set when there is one and NoWrap
// is off); expanded at word-wrap characters unless raised or lowered.
int32_t MeasureWordHead(TCanvas& canvas, const tQLXDomNode& textNode, const tPATTRsize& state, bool& found);
// The same for one word of a split run, up to and including its first blank.
int32_t MeasureListWordHead(TCanvas& canvas, std::string_view word, const tPATTRsize& state, bool& found);
// The tails below stop once they are wider than room: a row with less room left ends before
// the word whatever more follows, so a word glued across many elements is not measured to
// its end for each of them.
//
// Width of the leading word fragments of nodes[start...] until a blank or a block boundary.
int32_t MeasureFollowingNodes(TCanvas& canvas, const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, size_t start,
                              const tPATTRsize& state, int64_t room = INT64_MAX);
// Width of the continuation of the node's last word in the nodes that follow it.
int32_t MeasureWordTail(TCanvas& canvas, const tQLXDomNode& textNode, const tPATTRsize& state,
                        int64_t room = INT64_MAX);
// Continuation width of words[index] of a split run: the words behind it up to one with a
// blank, else the node's tail.
int32_t MeasureRunTail(TCanvas& canvas, const tQLXDomNode& textNode, const std::vector<std::string>& words,
                       size_t index, const tPATTRsize& state);
// The same when the caller knows whether (the rest of) words[index] ends at a blank.
int32_t MeasureRunTail(TCanvas& canvas, const tQLXDomNode& textNode, const std::vector<std::string>& words,
                       size_t index, bool endsAtBlank, const tPATTRsize& state, int64_t room = INT64_MAX);
// Where the last blank or word-wrap entry in the word starts, npos when there is none: the
// word from a place on ends at a blank (once wrap entries are expanded) when that place is
// not behind it, so a long word's rests are not searched again for every row.
size_t LastWordBreak(std::string_view word, const tPATTRsize& state);

// Whether a word's tail may measure the node: a text with text, or an element that is not
// passed over whatever the state (measured, a boundary, or shown under a condition).
bool TailMayMeasure(const tQLXDomNode* node);

// FONT's size on the canvas: relative sizes add (in print units when printing), absolute
// ones replace, corrected by the document's base font and scaled for the printer.
int32_t FontElementSize(int32_t current, std::string_view sizeAttr, const tPATTRsize& state);
