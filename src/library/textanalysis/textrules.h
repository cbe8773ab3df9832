#pragma once
// The library's side of the settings object's text rules: it installs the rule machines the
// settings object runs its rules on, and loads the rule files at start-up.

class TTools;

// Makes the phonetic coder and the replace-rule engine of this library the settings
// object's machines (SetTextRuleMachines). Repeating it changes nothing.
void InstallTextRuleMachines();
// The book set's word lists, phonetic codes, word roots and synonyms as the settings
// object's search-term machines (SetSearchTermMachines). Part of InstallTextRuleMachines.
void InstallSearchTermMachines();

// The rule-file steps of the start, all files from the program folder (tools.FProgramDir):
// FKeyEntities becomes a new sorted list holding KeyEntity.cfg when it exists;
// KeyWordWrap.cfg's [CharWrap] goes into the word-separator table and its [Replace] into a
// new FReplaceRules; FPhoneticIndex is a coder with the text of KeyPhonetic.cfg when that
// file is not empty, none otherwise (TTools::LoadRuleFiles). Installs the library's
// machines first (InstallLibraryMachines), the hit marking among them.
void LoadTextRules(TTools& tools);
