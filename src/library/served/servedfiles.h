#pragma once
// Where the viewers find the files of a book that are not QLX documents: URLs of the
// local document server on the loopback interface, and the name of the highlight-words
// file beside a PDF. The book set's side is TBookSet::GetExternalDocument.

#include <cstdint>
#include <string>
#include <string_view>

// The path of a served URL: every "\" becomes "/", and blanks, "*", "#", "%", "<", ">"
// and bytes of 128 or more become "%" and two upper-case hexadecimal digits.
std::string EncodeServedPath(std::string_view name);
// "http://127.0.0.1:" + port + "/" + token + "/mainbook/mainbook/" + encoded name. The
// main book is named whatever book the file comes from; the server looks it up there.
std::string ServedUrl(int32_t port, const std::string& token, std::string_view name);
// The extension of the name, taken without its query, replaced by "_7q7idxWords.idc":
// bilder/plan.pdf?haus^garten gives bilder/plan_7q7idxWords.idc.
std::string HighlightWordsFileName(std::string_view name);
