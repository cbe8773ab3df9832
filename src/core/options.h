/*
 * Defines the option names as constants, a table pairing a hundred of them with default texts, and
 * a check for the names that start programs. The constants are the keys themselves, so code that
 * uses them cannot drift from the table's spelling. Values are texts throughout, numbers included,
 * and a reader has to convert them. A new option with a default needs a constant, a row in the
 * table and a larger array size.
 */
#pragma once
// The user options: names (fixed upper-case words) and the defaults ApplyOptionDefaults
// puts into the option store. "1" means on, "0" off; an absent option reads as "".

#include <array>
#include <string_view>

#include "platform/text.h"

namespace Opt {
// Bookkeeping: "1" once the defaults of this table were applied.
inline constexpr char FIXOPTIONVERSION[] = "FIXOPTIONVERSION";
// From here to NEWSEARCHTECH the names stand in the same order as the rows of OptionDefaults, one
// row for each name. Keeping both in step makes a forgotten row easy to spot.
inline constexpr char SHOWSEARCHMINWARNING[] = "SHOWSEARCHMINWARNING";
inline constexpr char SEARCHMINWARNING[] = "SEARCHMINWARNING";
inline constexpr char SHOWSEARCHMAXWARNING[] = "SHOWSEARCHMAXWARNING";
// The default is "100", a number kept as text. Comparing such values as strings would go wrong,
// since "20" sorts after "100"; convert them first.
inline constexpr char SEARCHMAXWARNING[] = "SEARCHMAXWARNING";
inline constexpr char SEARCHSTARTMAINVIEW[] = "SEARCHSTARTMAINVIEW";
inline constexpr char MAINVIEWBYRANKING[] = "MAINVIEWBYRANKING";
// Not a switch: the default is "5", so a test for "1" does not tell whether it is set.
inline constexpr char SEARCHNAHEWORDCOUNT[] = "SEARCHNAHEWORDCOUNT";
inline constexpr char ASKONEXIT[] = "ASKONEXIT";
inline constexpr char DONTPRINTSCREENZOOM[] = "DONTPRINTSCREENZOOM";
inline constexpr char DONTPRINTPREVIEWZOOM[] = "DONTPRINTPREVIEWZOOM";
inline constexpr char SHOWHINT[] = "SHOWHINT";
inline constexpr char ANKERINHISTORIE[] = "ANKERINHISTORIE";
// A different option from REGSITERSEARCHWARNING below, with the opposite default: "0" here, "1"
// there. Mixing up the two constants compiles without complaint.
inline constexpr char SEARCHREGISTERWARNING[] = "SEARCHREGISTERWARNING";
inline constexpr char SEARCHREGISTERNEXT[] = "SEARCHREGISTERNEXT";
inline constexpr char SHOWIDXSELECTWINDOW[] = "SHOWIDXSELECTWINDOW";
// A number as text, "15" by default.
inline constexpr char MAXPRIORLIST[] = "MAXPRIORLIST";
// The letters REGSITER are part of the key, here and in the other names that have them. Changing
// the string would leave values stored under the present key unread; identifier and string are
// spelled alike so that a search finds both.
inline constexpr char REGSITERSEARCHWARNING[] = "REGSITERSEARCHWARNING";
inline constexpr char BROWSERSEARCHRESULTS[] = "BROWSERSEARCHRESULTS";
// Holds a word, not a switch; the default is "ODER". Code that compares it has to use that exact
// text, not a translation.
inline constexpr char SEARCHMERGE[] = "SEARCHMERGE";
inline constexpr char SYNCHRONIZEBROWSER2TOC[] = "SYNCHRONIZEBROWSER2TOC";
inline constexpr char PRINTFONTSIZE[] = "PRINTFONTSIZE";
inline constexpr char SEARCHINFORMS[] = "SEARCHINFORMS";
inline constexpr char CHECKUPDATEONSTART[] = "CHECKUPDATEONSTART";
inline constexpr char UPDATEMODE[] = "UPDATEMODE";
inline constexpr char SCRTOPINSELECTION[] = "SCRTOPINSELECTION";
inline constexpr char NAVIGATETOCLIKEHTML[] = "NAVIGATETOCLIKEHTML";
inline constexpr char PRINTSKALETABLE[] = "PRINTSKALETABLE";
// The default is "2", so this is a value beside the switch-like "1" of PRINTSKALETABLE, and needs
// converting before it is compared as a number.
inline constexpr char PRINTSKALETABLEMIN[] = "PRINTSKALETABLEMIN";
inline constexpr char PRINTLANDSCAPETABLE[] = "PRINTLANDSCAPETABLE";
inline constexpr char MARKREGISTERELEMENT[] = "MARKREGISTERELEMENT";
inline constexpr char CHECKIDLINKS[] = "CHECKIDLINKS";
inline constexpr char PRINTENDLESSPAPER[] = "PRINTENDLESSPAPER";
inline constexpr char SCOMBOSELECTONDEL[] = "SCOMBOSELECTONDEL";
inline constexpr char KEEPSEARCHTOCCOLLAPSED[] = "KEEPSEARCHTOCCOLLAPSED";
inline constexpr char REGSITERSEARCHPATH[] = "REGSITERSEARCHPATH";
// The default is the character "*" itself, so neither "1" nor "0" describes the starting state.
inline constexpr char WILDCARDS[] = "WILDCARDS";
inline constexpr char MARKNAVIGATEONSEL[] = "MARKNAVIGATEONSEL";
inline constexpr char KEYHITMARK[] = "KEYHITMARK";
// Starts as "-", which is neither "1" nor "0": a test for "1" and a test for "0" both fail on the
// default.
inline constexpr char WORDWRAP[] = "WORDWRAP";
inline constexpr char COPYSMALLIMAGES[] = "COPYSMALLIMAGES";
inline constexpr char PRINTSMALLIMAGES[] = "PRINTSMALLIMAGES";
inline constexpr char REGSITERSEARCHSORTWORD[] = "REGSITERSEARCHSORTWORD";
inline constexpr char SHOWTOCFOCUS[] = "SHOWTOCFOCUS";
inline constexpr char DYNTABLEAFTERROW[] = "DYNTABLEAFTERROW";
inline constexpr char CLEARSEARCHTOCPOPUP[] = "CLEARSEARCHTOCPOPUP";
inline constexpr char CLOSETOCINPOPUP[] = "CLOSETOCINPOPUP";
inline constexpr char SHOWSEARCHRESULT[] = "SHOWSEARCHRESULT";
inline constexpr char EDITOR[] = "EDITOR";
inline constexpr char KEEPSEARCHAFTERLINK[] = "KEEPSEARCHAFTERLINK";
inline constexpr char USEPDFFORM[] = "USEPDFFORM";
inline constexpr char IMAGEBUTTONS[] = "IMAGEBUTTONS";
inline constexpr char PRINTTABLEWRAP[] = "PRINTTABLEWRAP";
inline constexpr char DYNTOCGENINDEX[] = "DYNTOCGENINDEX";
inline constexpr char USEDYNTOC[] = "USEDYNTOC";
inline constexpr char REGSITERSEARCHNRSORTWORD[] = "REGSITERSEARCHNRSORTWORD";
inline constexpr char USESYSTEMDEFAULTPRINTER[] = "USESYSTEMDEFAULTPRINTER";
inline constexpr char REGISTERGROUPEDNUM[] = "REGISTERGROUPEDNUM";
inline constexpr char EDITTOC[] = "EDITTOC";
inline constexpr char USEEMPTYSEARCHFIELDS[] = "USEEMPTYSEARCHFIELDS";
inline constexpr char SEARCHREGISTERONCHANGE[] = "SEARCHREGISTERONCHANGE";
inline constexpr char CLOSEPOPUPONLINK[] = "CLOSEPOPUPONLINK";
inline constexpr char ONLYSCREENINHISTORIE[] = "ONLYSCREENINHISTORIE";
inline constexpr char EXPORTWITHCOMMENT[] = "EXPORTWITHCOMMENT";
inline constexpr char STARTLAYOUT[] = "STARTLAYOUT";
inline constexpr char DYNAMICREGISTER[] = "DYNAMICREGISTER";
inline constexpr char FIXFILTER[] = "FIXFILTER";
inline constexpr char LANGUAGE[] = "LANGUAGE";
inline constexpr char CLEARBROWSERSEARCH[] = "CLEARBROWSERSEARCH";
inline constexpr char SHOWEMPTYSEARCHWARNING[] = "SHOWEMPTYSEARCHWARNING";
// Not to be confused with HISTORIEPOSFORFUNC, which has its own row and its own default.
inline constexpr char HISTORIEPOSFORMAINVIEW[] = "HISTORIEPOSFORMAINVIEW";
inline constexpr char SCROLLTOFIRSTKEY[] = "SCROLLTOFIRSTKEY";
inline constexpr char MAINVIEWTOLASTPOS[] = "MAINVIEWTOLASTPOS";
inline constexpr char HIDEMARKTOOLBAR[] = "HIDEMARKTOOLBAR";
inline constexpr char NOTESONFIRSTPOSMARK[] = "NOTESONFIRSTPOSMARK";
inline constexpr char NOTETEXTINMARKTOCICON[] = "NOTETEXTINMARKTOCICON";
inline constexpr char AUTOSEARCHNOTES[] = "AUTOSEARCHNOTES";
inline constexpr char BROWSERCLEARJOB[] = "BROWSERCLEARJOB";
inline constexpr char MARKWHOLEWORDS[] = "MARKWHOLEWORDS";
inline constexpr char HISTORIEPOSFORFUNC[] = "HISTORIEPOSFORFUNC";
inline constexpr char POSNOTEINMARKING[] = "POSNOTEINMARKING";
inline constexpr char UNDERLINELINKS[] = "UNDERLINELINKS";
inline constexpr char REGISTERNOUMLAUTE[] = "REGISTERNOUMLAUTE";
inline constexpr char PRINTREPEATTABLEHEADER[] = "PRINTREPEATTABLEHEADER";
inline constexpr char TREEALLTOOLTIP[] = "TREEALLTOOLTIP";
inline constexpr char PDFALLEXTERNAL[] = "PDFALLEXTERNAL";
inline constexpr char TREESELECTONPLUS[] = "TREESELECTONPLUS";
inline constexpr char SHOWEXTERNINFO[] = "SHOWEXTERNINFO";
inline constexpr char VOLLTEXTINIDX[] = "VOLLTEXTINIDX";
inline constexpr char DEEPPHONSEARCH[] = "DEEPPHONSEARCH";
inline constexpr char SEARCHNAHEWIDTHDIFFUSE[] = "SEARCHNAHEWIDTHDIFFUSE";
// The default is "1", so applying the table turns this option on.
inline constexpr char RUNASWEBSERVER[] = "RUNASWEBSERVER";
inline constexpr char SEARCHRIGHTTRUNK[] = "SEARCHRIGHTTRUNK";
// One of the two names IsProgramOption reports; the other is LEXIKON7Q7.
inline constexpr char STARTPROGRAMONEXIT[] = "STARTPROGRAMONEXIT";
inline constexpr char NEWBROWSERTARGET[] = "NEWBROWSERTARGET";
// Holds a file name, "combine.qls" by default, not a switch.
inline constexpr char PRINTENDLESSSTYLESHEET[] = "PRINTENDLESSSTYLESHEET";
inline constexpr char MARKINMAINVIEW[] = "MARKINMAINVIEW";
// The identifier differs from the key "7Q7LEXIKON" because a C++ name cannot begin with a digit.
// Searching for the key's text finds only this line, so search for the constant as well.
inline constexpr char LEXIKON7Q7[] = "7Q7LEXIKON";
inline constexpr char USERNOTES[] = "USERNOTES";
inline constexpr char PRINTBLACKNWHITE[] = "PRINTBLACKNWHITE";
inline constexpr char NEWSEARCHTECH[] = "NEWSEARCHTECH";
// Read by later parts without a default of their own (absent until set).
inline constexpr char REGSITERSEARCHDEEP[] = "REGSITERSEARCHDEEP";
// With no row in OptionDefaults, applying the table neither sets nor removes this option. While it
// is absent, a test for "0" fails just as a test for "1" does, so code should not take "not 0" to
// mean on.
inline constexpr char REGISTERSEARCHBEHIND[] = "REGISTERSEARCHBEHIND";
inline constexpr char RTFIMAGESASJPG[] = "RTFIMAGESASJPG";
}  // namespace Opt

// One row of the defaults table. Both fields are views that own nothing; the rows point to string
// constants, which last as long as the program, and a row made from a temporary string would
// dangle. The array size is written out: one row too many fails to compile, but one too few
// compiles and leaves a last row with an empty name, so change the size together with the rows.
struct TOptionDefault {
  std::string_view name;
  std::string_view value;  // "" removes the option
};

// In the order they are applied.
inline constexpr std::array<TOptionDefault, 100> OptionDefaults = {{
    {Opt::SHOWSEARCHMINWARNING, "0"},
    {Opt::SEARCHMINWARNING, "1"},
    {Opt::SHOWSEARCHMAXWARNING, "0"},
    {Opt::SEARCHMAXWARNING, "100"},
    {Opt::SEARCHSTARTMAINVIEW, "0"},
    {Opt::MAINVIEWBYRANKING, "0"},
    {Opt::SEARCHNAHEWORDCOUNT, "5"},
    {Opt::ASKONEXIT, "0"},
    {Opt::DONTPRINTSCREENZOOM, "0"},
    {Opt::DONTPRINTPREVIEWZOOM, "0"},
    {Opt::SHOWHINT, "1"},
    {Opt::ANKERINHISTORIE, "1"},
    {Opt::SEARCHREGISTERWARNING, "0"},
    {Opt::SEARCHREGISTERNEXT, "0"},
    {Opt::SHOWIDXSELECTWINDOW, "1"},
    {Opt::MAXPRIORLIST, "15"},
    {Opt::REGSITERSEARCHWARNING, "1"},
    {Opt::BROWSERSEARCHRESULTS, "10"},
    {Opt::SEARCHMERGE, "ODER"},
    {Opt::SYNCHRONIZEBROWSER2TOC, "0"},
    {Opt::PRINTFONTSIZE, ""},
    {Opt::SEARCHINFORMS, "1"},
    {Opt::CHECKUPDATEONSTART, "0"},
    {Opt::UPDATEMODE, "0"},
    {Opt::SCRTOPINSELECTION, "0"},
    {Opt::NAVIGATETOCLIKEHTML, "0"},
    {Opt::PRINTSKALETABLE, "1"},
    {Opt::PRINTSKALETABLEMIN, "2"},
    {Opt::PRINTLANDSCAPETABLE, "1"},
    {Opt::MARKREGISTERELEMENT, "0"},
    {Opt::CHECKIDLINKS, "0"},
    {Opt::PRINTENDLESSPAPER, "0"},
    {Opt::SCOMBOSELECTONDEL, "1"},
    {Opt::KEEPSEARCHTOCCOLLAPSED, "0"},
    {Opt::REGSITERSEARCHPATH, "1"},
    {Opt::WILDCARDS, "*"},
    {Opt::MARKNAVIGATEONSEL, "1"},
    {Opt::KEYHITMARK, ""},
    {Opt::WORDWRAP, "-"},
    {Opt::COPYSMALLIMAGES, "0"},
    {Opt::PRINTSMALLIMAGES, "0"},
    {Opt::REGSITERSEARCHSORTWORD, "0"},
    {Opt::SHOWTOCFOCUS, "0"},
    {Opt::DYNTABLEAFTERROW, "0"},
    {Opt::CLEARSEARCHTOCPOPUP, "1"},
    {Opt::CLOSETOCINPOPUP, "0"},
    {Opt::SHOWSEARCHRESULT, "1"},
    {Opt::EDITOR, "0"},
    {Opt::KEEPSEARCHAFTERLINK, ""},
    {Opt::USEPDFFORM, "0"},
    {Opt::IMAGEBUTTONS, "0"},
    {Opt::PRINTTABLEWRAP, "0"},
    {Opt::DYNTOCGENINDEX, "0"},
    {Opt::USEDYNTOC, "0"},
    {Opt::REGSITERSEARCHNRSORTWORD, "1"},
    {Opt::USESYSTEMDEFAULTPRINTER, "0"},
    {Opt::REGISTERGROUPEDNUM, "0"},
    {Opt::EDITTOC, "0"},
    {Opt::USEEMPTYSEARCHFIELDS, "0"},
    {Opt::SEARCHREGISTERONCHANGE, "1"},
    {Opt::CLOSEPOPUPONLINK, "0"},
    {Opt::ONLYSCREENINHISTORIE, "0"},
    {Opt::EXPORTWITHCOMMENT, "0"},
    {Opt::STARTLAYOUT, ""},
    {Opt::DYNAMICREGISTER, "1"},
    {Opt::FIXFILTER, ""},
    {Opt::LANGUAGE, ""},
    {Opt::CLEARBROWSERSEARCH, "1"},
    {Opt::SHOWEMPTYSEARCHWARNING, "0"},
    {Opt::HISTORIEPOSFORMAINVIEW, ""},
    {Opt::SCROLLTOFIRSTKEY, "1"},
    {Opt::MAINVIEWTOLASTPOS, "0"},
    {Opt::HIDEMARKTOOLBAR, "0"},
    {Opt::NOTESONFIRSTPOSMARK, "0"},
    {Opt::NOTETEXTINMARKTOCICON, ""},
    {Opt::AUTOSEARCHNOTES, "0"},
    {Opt::BROWSERCLEARJOB, ""},
    {Opt::MARKWHOLEWORDS, "0"},
    {Opt::HISTORIEPOSFORFUNC, "0"},
    {Opt::POSNOTEINMARKING, "0"},
    {Opt::UNDERLINELINKS, ""},
    {Opt::REGISTERNOUMLAUTE, "0"},
    {Opt::PRINTREPEATTABLEHEADER, "0"},
    {Opt::TREEALLTOOLTIP, "0"},
    {Opt::PDFALLEXTERNAL, "0"},
    {Opt::TREESELECTONPLUS, "0"},
    {Opt::SHOWEXTERNINFO, "0"},
    {Opt::VOLLTEXTINIDX, "0"},
    {Opt::DEEPPHONSEARCH, "1"},
    {Opt::SEARCHNAHEWIDTHDIFFUSE, "1"},
    {Opt::RUNASWEBSERVER, "1"},
    {Opt::SEARCHRIGHTTRUNK, "0"},
    {Opt::STARTPROGRAMONEXIT, ""},
    {Opt::NEWBROWSERTARGET, "0"},
    {Opt::PRINTENDLESSSTYLESHEET, "combine.qls"},
    {Opt::MARKINMAINVIEW, "1"},
    {Opt::LEXIKON7Q7, ""},
    {Opt::USERNOTES, "0"},
    {Opt::PRINTBLACKNWHITE, "0"},
    {Opt::NEWSEARCHTECH, "0"},
}};

// Options that name a program to start. They come from the settings store only; option
// actions of documents and layouts must not set them.
inline bool IsProgramOption(std::string_view name) {
  // Compares without regard to case, so "startprogramonexit" is caught as well as the upper-case
  // key. The whole name has to match; a longer name that merely contains one of these gives false.
  // Any new option whose value names a program has to be added here, because callers can tell such
  // options apart only by this answer.
  return plat::AnsiSameText(name, Opt::STARTPROGRAMONEXIT) || plat::AnsiSameText(name, Opt::LEXIKON7Q7);
}
