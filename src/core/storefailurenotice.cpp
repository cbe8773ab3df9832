#include "core/storefailurenotice.h"

#include "core/language.h"
#include "core/logging.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/settings_store.h"

void TellHiveDamage(plat::TRegistry& reg, const TQLLanguage* language,
                    const std::function<void(const std::string& message)>& show) {
  const std::optional<plat::HiveDamage> damage = reg.TakeHiveDamage();
  if (!damage) return;
  LogError("The settings file is damaged: " + damage->error +
           (damage->keptAs.empty() ? std::string() : "; kept as " + damage->keptAs));
  if (!show) return;
  std::string message;
  if (damage->whileRunning) {
    message = GetText(language, "DamagedUserDataWhileRunning",
                      "ACHTUNG: Die Datei der gespeicherten Informationen (Suchabfragen, Notizen, Lesezeichen, "
                      "etc.) wurde besch\xE4" "digt, w\xE4hrend das Programm lief. Alle Eintr\xE4ge, die das "
                      "Programm kannte, bleiben erhalten und werden vollst\xE4ndig neu gespeichert.");
  } else if (damage->tooLarge) {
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
  if (damage->keptAs.empty()) {
    message += GetText(language, "DamagedUserDataNotKept",
                       "Die besch\xE4" "digte Datei wird vor dem n\xE4" "chsten Speichern mit der Endung "
                       "\".damaged\" aufbewahrt.");
  } else {
    message += GetText(language, "DamagedUserDataKept", "Die besch\xE4" "digte Datei wird als \"%s\" aufbewahrt.",
                       {plat::FromNativePath(damage->keptAs)});
  }
  show(message + "\r\n" + damage->error);
}

std::string HiveLockedMessage(const TQLLanguage* language) {
  return GetText(language, "UserDataLocked",
                 "ACHTUNG: Die \xC4nderungen konnten nicht gespeichert werden, weil ein anderes laufendes Programm "
                 "die Datei der gespeicherten Informationen gesperrt h\xE4lt (vielleicht ist es angehalten). Sie "
                 "bleiben erhalten, solange das Programm l\xE4uft, und werden beim n\xE4" "chsten Speichern und beim "
                 "Beenden erneut gespeichert.");
}
