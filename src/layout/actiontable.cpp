// The action table.
#include "layout/actiontable.h"

// Maps command text to a fixed table of words and cuts out its parameters. ResolveLayoutAction
// scans the table from the top and takes the first prefix match, so the order is part of the
// logic: were "func_search" above "func_searchhits", the longer word could not be reached. A
// word's index is its position here, so moving entries changes the indexes. The two functions
// after it work on the raw text without the table.
const std::array<std::string_view, LayoutActionCount> LayoutActionWords = {
    "func_exit",
    "func_searchhits",
    "func_search",
    "func_tabselect",
    "func_splitzoom",
    "func_navigateback",
    "func_bookmark",
    "func_printmark",
    "func_printsearch",
    "func_notiz",
    "func_printpreview",
    "func_printoptions",
    "func_printdialog",
    "func_copy",
    "func_export",
    "func_help",
    "func_about",
    "func_hear",
    "func_speak",
    "func_word",
    "func_language",
    "func_layout",
    "func_notemail",
    "func_deletemark",
    "func_debug",
    "func_setPictureZoom",
    "func_idxselectword",
    "func_savenstart",
    "func_xsl",
    "func_treeview",
    "func_listview",
    "func_email",
    "func_navigatetoc",
    "func_navigatepage",
    "func_resetsplitpane",
    "func_fontzoom",
    "func_setsplitpane",
    "func_addtext",
    "func_navigatefrwd",
    "func_dialog",
    "func_link",
    "func_treeselect",
    "func_ok",
    "func_cancel",
    "func_notesearch",
    "func_settext",
    "func_fillpriorlist",
    "func_saveoption",
    "func_printselect",
    "func_setfilter",
    "func_addfilter",
    "func_print",
    "func_clearmarks",
    "func_caller",
    "func_clearbasket",
    "func_showbasket",
    "func_addbasket",
    "func_deletebasket",
    "func_show",
    "func_fillindex",
    "func_savesearch",
    "func_loadsearch",
    "func_mainview",
    "func_visible",
    "func_onlineupdate",
    "func_callparams",
    "func_setvar",
    "func_previewzoom",
    "func_previewfont",
    "func_inc",
    "func_dec",
    "func_click",
    "func_deleteprior",
    "func_loadprior",
    "func_saveprior",
    "func_select",
    "func_loadlayout",
    "func_setlayouts",
    "func_sortsiteidsbyindex",
    "func_enable",
    "func_clear",
    "func_navigatemainview",
    "func_subcall",
    "func_setfocus",
    "func_no",
    "func_settoclevelone",
    "func_inserttext",
    "func_usernote",
};

TResolvedAction ResolveLayoutAction(std::string_view text) {
  for (int i = 0; i < LayoutActionCount; ++i) {
    // Only the beginning is compared; what follows the word, such as "(", plays no part in the
    // match.
    if (text.starts_with(LayoutActionWords[i])) return {i, std::string(LayoutActionWords[i])};
  }
  return {};
}

std::string ActionParameterText(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return {};
  // Searching from the end keeps inner parentheses in the result. For "func_print(TARGET:screen)"
  // open is 10 and close is 24, which gives the 13 characters between them.
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close < open) return std::string(text.substr(open + 1));
  return std::string(text.substr(open + 1, close - open - 1));
}

bool ContainsActionWord(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  // A hit inside a longer word does not end the search: in "func_notiz func_no" the first hit is
  // followed by "t", the second ends the text and counts.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end == text.size()) return true;
    const char next = text[end];
    const bool wordChar =
        (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') || next == '_';
    if (!wordChar) return true;
  }
  return false;
}
