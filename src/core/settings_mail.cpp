// The settings object's mail and printer-choice services.
#include <filesystem>

#include "core/email.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"

// Hands a mail to the mail system and lets the reader choose a printer. SendMail goes through
// logon, filling, sending and logoff; a result code is logged in English by LogMapiError and
// turned into the reader's words by MailFailureText. SelectPrinter runs the print dialog and
// passes the outcome to the job and to the settings object's printer fields.
void LogMapiError(uint32_t code) {
  const char* text = nullptr;
  switch (code) {
    case MAPI_E_FAILURE: text = "One or more unspecified errors occurred; no message was sent."; break;
    case MAPI_E_LOGIN_FAILURE:
      text =
          "There was no default logon, and the user failed to log on successfully when the logon dialog box was "
          "displayed. No message was sent.";
      break;
    case MAPI_E_INSUFFICIENT_MEMORY: text = "There was insufficient memory to proceed. No message was sent."; break;
    case MAPI_E_TOO_MANY_FILES: text = "There were too many file attachments; no message was sent."; break;
    case MAPI_E_TOO_MANY_RECIPIENTS: text = "There were too many recipients; no message was sent."; break;
    case MAPI_E_ATTACHMENT_NOT_FOUND: text = "The specified attachment was not found. No message was sent."; break;
    case MAPI_E_ATTACHMENT_OPEN_FAILURE:
      text = "The specified attachment could not be open; no message was sent.";
      break;
    case MAPI_E_UNKNOWN_RECIPIENT: text = "A recipient did not appear in the address list; no message was sent."; break;
    case MAPI_E_BAD_RECIPTYPE:
      text = "The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No message was sent.";
      break;
    case MAPI_E_TEXT_TOO_LARGE:
      text = "The text in the message was too large to sent; the message was not sent.";
      break;
    case MAPI_E_AMBIGUOUS_RECIPIENT:
      text =
          "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. No "
          "message was sent.";
      break;
    default: return;
  }
  LogError(text);
}

// An empty result means success to the caller, so a code without a case of its own gets the
// general failure text.
std::string MailFailureText(const TQLLanguage* language, uint32_t code) {
  switch (code) {
    case SUCCESS_SUCCESS: return {};
    case MAPI_E_LOGIN_FAILURE:
      return GetText(language, "MAILNOPROGRAM",
                     "Die E-Mail wurde nicht erstellt: Es ist kein E-Mail-Programm eingerichtet.");
    case MAPI_E_ATTACHMENT_NOT_FOUND:
    case MAPI_E_ATTACHMENT_OPEN_FAILURE:
      return GetText(language, "MAILATTACHMENT",
                     "Die E-Mail wurde nicht erstellt: Ein Anhang fehlt oder kann nicht gelesen werden.");
    case MAPI_E_TOO_MANY_FILES:
      return GetText(language, "MAILTOOMANYFILES", "Die E-Mail wurde nicht erstellt: Sie hat zu viele Anh\xE4nge.");
    case MAPI_E_TEXT_TOO_LARGE:
      return GetText(language, "MAILTEXTTOOLARGE", "Die E-Mail wurde nicht erstellt: Der Text ist zu lang.");
    default:
      // The literal is split after \xFC because a hex escape takes in every hex digit that
      // follows, and the "b" of the word is one.
      return GetText(language, "MAILFAILED", "Die E-Mail konnte nicht an das E-Mail-Programm \xFC" "bergeben werden.");
  }
}

std::string TTools::SendMail(const std::string& subject, const std::string& body, const std::string& attachments) {
  // The mail system may change the current folder; the reader's relative paths need it back.
  std::error_code error;
  // On failure this gives an empty path, and the guard below then leaves the folder alone.
  std::filesystem::path folder = std::filesystem::current_path(error);
  // Its destructor covers the early returns and the rethrow. Being declared before mail, it runs
  // after mail is destroyed, so a folder change made there is undone too.
  struct RestoreFolder {
    const std::filesystem::path& folder;
    ~RestoreFolder() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::current_path(folder, ignored);
    }
  } restore{folder};

  TEmail mail;
  uint32_t code = SUCCESS_SUCCESS;
  try {
    code = mail.Logon();
  } catch (const EMAPIunavailable& unavailable) {
    LogError(std::string("Mail: ") + unavailable.what());
    // An unavailable mail system counts as a failed logon, so the reader gets the same "no mail
    // program" text for both.
    return MailFailureText(FLanguage.get(), MAPI_E_LOGIN_FAILURE);
  }
  LogMapiError(code);
  if (code != SUCCESS_SUCCESS) return MailFailureText(FLanguage.get(), code);
  try {
    // The recipient lists stay empty, since the reader addresses the mail in the mail program.
    mail.Recipient.Clear();
    mail.CC.Clear();
    mail.Bcc.Clear();
    mail.Attachment.Clear();
    mail.SetSubject(subject.substr(0, 255));
    mail.SetBodyText(body);
    mail.Attachment.SetText(attachments);
    code = mail.SendMail();
    LogMapiError(code);
  } catch (...) {
    // Ends the session before the exception goes on to the caller; the normal path logs off below.
    mail.Logoff();
    throw;
  }
  mail.Logoff();
  return MailFailureText(FLanguage.get(), code);
}

// The job and the printer fields change only once the dialog is confirmed and a printer is there;
// until then each return leaves them as they were.
bool TTools::SelectPrinter(TQLPrintJob& job) {
  IPrinterSource* source = GetPrinterSource();
  if (!source) return false;
  // The dialog is kept for later calls; after a null result the next call asks for one again.
  if (!FPrintDialog) FPrintDialog = source->CreatePrintDialog();
  if (!FPrintDialog || !source->ExecutePrintDialog(FPrintDialog)) return false;
  IPrinter* printer = source->CurrentPrinter();
  if (!printer) return false;
  job.Printer = printer;
  // The assignment also drops a read still pending in FPrinter, which would otherwise replace the
  // reader's choice at the next access.
  FPrinter = printer;
  // The orientation follows every printer choice.
  FPrinterOrientation = printer->Orientation();

  LogPrinterDetails(*printer);
  return true;
}

void LogPrinterDetails(const IPrinter& printer) {
  LogDebug("Use Printer nr:" + std::to_string(printer.Index()));
  LogDebug("Use Printer:" + printer.Name());
  // When the resolution cannot be read, just the DPI line is missing and the page size is still
  // logged.
  try {
    LogDebug("DPI:" + std::to_string(printer.ResolutionX()));
  } catch (...) {
    // The resolution is only informative.
  }
  LogDebug("PageWidth:" + std::to_string(printer.PageWidth()));
  LogDebug("PageHeight:" + std::to_string(printer.PageHeight()));
}
