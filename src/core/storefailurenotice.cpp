/*
 * Words the messages about user data that could not be read or saved, and reports a damaged
 * settings file. TellHiveDamage takes the damage record from the registry object, writes it to the
 * log and, when there is a way to show it, builds a message from what happened, what became of the
 * damaged file and its path. The other two functions only return text and leave showing it to
 * their caller. Sentences go through GetText with a key, a German wording and the values for their
 * %s places.
 */
#include "core/storefailurenotice.h"

#include <cerrno>

#include "core/language.h"
#include "core/logging.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/settings_store.h"

void TellHiveDamage(plat::TRegistry& reg, const TQLLanguage* language,
                    const std::function<void(const std::string& message)>& show) {
  // Nothing recorded means nothing to tell, so this can be called after any save.
  const std::optional<plat::HiveDamage> damage = reg.TakeHiveDamage();
  if (!damage) return;
  LogDebug("Settings file damaged: " + plat::FromNativePath(damage->error));
  // The literals are split after some hex escapes because an escape takes in every hex digit that
  // follows: "\xE4" directly before "digt" would swallow the d. The bytes are code page 1252, and
  // paths are converted to match.
  LogError(GetText(language, "DamagedUserDataLog",
                   "Die Datei der gespeicherten Informationen \"%s\" ist besch\xE4" "digt.",
                   {plat::FromNativePath(damage->path)}) +
           (damage->keptAs.empty() ? std::string()
                                   : " " + GetText(language, "DamagedUserDataKeptLog", "Aufbewahrt als \"%s\".",
                                                   {plat::FromNativePath(damage->keptAs)})));
  // The log is written by now, so a caller without a window still leaves a trace of the damage.
  if (!show) return;
  std::string message;
  // Damage met while running is asked first and wins over the size: the entries are then still in
  // memory, and the reader is told that they will be saved again. The other two cases speak of
  // what was taken over from the file.
  if (damage->whileRunning) {
    message = GetText(language, "DamagedUserDataWhileRunning",
                      "ACHTUNG: Die Datei der gespeicherten Informationen (Suchabfragen, Notizen, Lesezeichen, "
                      "etc.) wurde besch\xE4" "digt, w\xE4hrend das Programm lief. Alle Eintr\xE4ge, die das "
                      "Programm kannte, bleiben erhalten und werden vollst\xE4ndig neu gespeichert.");
  } else if (damage->tooLarge) {
    // Shifting the limit right by 20 turns bytes into whole MB: 67108864 would show as 64.
    message = GetText(language, "UserDataFileTooLarge",
                      "ACHTUNG: Die Datei der gespeicherten Informationen (Suchabfragen, Notizen, Lesezeichen, "
                      "etc.) ist gr\xF6\xDF" "er als erlaubt (%s MB) und wurde nicht gelesen; keiner ihrer "
                      "Eintr\xE4ge wurde \xFC" "bernommen.",
                      {std::to_string(plat::SettingsHive::kMaxFileSize >> 20)});
  } else {
    message = GetText(language, "DamagedUserData",
                      "ACHTUNG: Die Datei der gespeicherten Informationen (Suchabfragen, Notizen, Lesezeichen, "
                      "etc.) ist besch\xE4" "digt. Alle lesbaren Eintr\xE4ge wurden \xFC" "bernommen.");
  }
  message += "\r\n";
  // An empty keptAs means that no copy exists yet, so the text announces one before the next save
  // instead of naming it.
  if (damage->keptAs.empty()) {
    message += GetText(language, "DamagedUserDataNotKept",
                       "Die besch\xE4" "digte Datei wird vor dem n\xE4" "chsten Speichern mit der Endung "
                       "\".damaged\" aufbewahrt.");
  } else {
    message += GetText(language, "DamagedUserDataKept", "Die besch\xE4" "digte Datei wird als \"%s\" aufbewahrt.",
                       {plat::FromNativePath(damage->keptAs)});
  }
  show(message + "\r\n" +
       GetText(language, "DamagedUserDataFile", "Besch\xE4" "digt ist die Datei \"%s\".",
               {plat::FromNativePath(damage->path)}));
}

std::string HiveLockedMessage(const TQLLanguage* language) {
  return GetText(language, "UserDataLocked",
                 "ACHTUNG: Die \xC4nderungen konnten nicht gespeichert werden, weil ein anderes laufendes Programm "
                 "die Datei der gespeicherten Informationen gesperrt h\xE4lt (vielleicht ist es angehalten). Sie "
                 "bleiben erhalten, solange das Programm l\xE4uft, und werden beim n\xE4" "chsten Speichern und beim "
                 "Beenden erneut gespeichert.");
}

// Picks the sentence by the errno value in failure.code; codes with the same remedy for the reader
// share one.
std::string FileFailureText(const TQLLanguage* language, const plat::FileFailure& failure) {
  if (failure.code == 0) return {};
  const std::string file = plat::FromNativePath(failure.path);
  switch (failure.code) {
    case EACCES:
    case EPERM:
      return GetText(language, "FileNoRights", "F\xFCr \"%s\" fehlen die Zugriffsrechte.", {file});
    case EROFS:
      return GetText(language, "FileReadOnlyDisk", "\"%s\" liegt auf einem schreibgesch\xFCtzten Datentr\xE4ger.",
                     {file});
    case ENOSPC:
    case EDQUOT:
      return GetText(language, "FileDiskFull", "Auf dem Datentr\xE4ger von \"%s\" ist kein Platz mehr.", {file});
    // On Linux this is the same number as EAGAIN, so a separate case for that would not compile.
    case EWOULDBLOCK:
      return GetText(language, "FileLocked", "Gesperrt ist \"%s\".", {file});
    case EFBIG:
      return GetText(language, "FileTooLarge", "\"%s\" w\xFCrde gr\xF6\xDF" "er, als erlaubt ist.", {file});
    case EISDIR:
      return GetText(language, "FileIsFolder", "An der Stelle von \"%s\" liegt ein Ordner.", {file});
    // Both are told as a missing folder, naming the file that was wanted.
    case ENOENT:
    case ENOTDIR:
      return GetText(language, "FileFolderMissing", "Der Ordner f\xFCr \"%s\" fehlt.", {file});
    case EIO:
      return GetText(language, "FileDiskError", "Der Datentr\xE4ger von \"%s\" meldet einen Fehler.", {file});
    // The number is shown because no sentence of its own explains it.
    default:
      return GetText(language, "FileSystemError", "Auf \"%s\" konnte nicht zugegriffen werden (Systemfehler %s).",
                     {file, std::to_string(failure.code)});
  }
}
