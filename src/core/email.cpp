#include "core/email.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "core/logging.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tempdir.h"
#include "platform/text.h"

using plat::Trim;

namespace {

constexpr size_t kShortStringLength = 255;

// xdg-email's exit codes, as the nearest MAPI codes.
uint32_t MapExitCode(int exitCode) {
  switch (exitCode) {
    case 0: return SUCCESS_SUCCESS;
    case 2:  // a file named on the command line does not exist
      return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 3:  // no mail program is set up: the desktop's counterpart of a missing logon
      return MAPI_E_LOGIN_FAILURE;
    case 5:  // no permission to read a file
      return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    default:  // 1 syntax, 4 the mail program failed, or ended by a signal
      return MAPI_E_FAILURE;
  }
}

// An address with a line break or another control character could smuggle header lines
// into the message the mail program builds.
bool HasControlCharacter(const TStringList& list) {
  for (const std::string& line : list)
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The size of the text as the mail program percent-encodes it for the address argument:
// letters, digits and "@.-\\/" stay, a line feed becomes "%0D%0A", any other byte three
// characters.
size_t EncodedSize(std::string_view utf8) {
  size_t size = 0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      size += 6;
    } else if (b < 128 && (std::isalnum(b) || std::string_view("@.-\\/").find(c) != std::string_view::npos)) {
      size += 1;
    } else {
      size += 3;
    }
  }
  return size;
}

// The whole text in a new file of the private temporary folder; its path, or empty.
std::string WriteBodyAttachment(const std::string& utf8) {
  const std::string path = plat::CreateTempFile({}, "Text-", ".txt");
  if (path.empty() || !plat::WriteFileAtomic(path, utf8)) return {};
  return path;
}

}  // namespace

TEmail::TEmail(void* /*owner*/) {}

TEmail::~TEmail() = default;

void TEmail::CheckMAPIAvailable() const {
  if (!MAPIavail()) throw EMAPIunavailable();
}

bool TEmail::MAPIavail() const { return !plat::FindProgramOnPath(MailProgram).empty(); }

uint32_t TEmail::Logon() {
  CheckMAPIAvailable();
  loggedOn_ = true;
  return SUCCESS_SUCCESS;
}

uint32_t TEmail::Logoff() {
  CheckMAPIAvailable();
  loggedOn_ = false;
  return SUCCESS_SUCCESS;
}

void TEmail::SetBodyText(const std::string& text) {
  body_ = text;
  hasBody_ = true;
  text_.clear();
}

void TEmail::SetSubject(const std::string& subject) { subject_ = subject.substr(0, kShortStringLength); }

void TEmail::SetText(const std::string& text) { text_ = text.substr(0, kShortStringLength); }

uint32_t TEmail::ResolveRecipients(TStringList& list, uint32_t recipientClass, int& count,
                                   std::vector<TMapiRecipient>& recipients) {
  for (const std::string& line : list) {
    if (line.empty()) continue;
    TMapiRecipient recipient;
    recipient.RecipClass = recipientClass;
    const size_t open = line.find('['), close = line.find(']');
    if (open != std::string::npos && close != std::string::npos) {
      // Taken literally, as the mail system takes a line it cannot resolve.
      std::string address = line;
      address.erase(close, 1);
      address.erase(address.find('['), 1);
      recipient.Name = recipient.Address = address;
    } else {
      recipient.Name = line;
    }
    recipients.push_back(std::move(recipient));
    ++count;
  }
  return SUCCESS_SUCCESS;
}

uint32_t TEmail::SendMail() {
  CheckMAPIAvailable();
  if (Recipient.Count() + CC.Count() + Bcc.Count() > MaxRecipients) return MAPI_E_TOO_MANY_RECIPIENTS;
  if (Attachment.Count() > MaxAttachments) return MAPI_E_TOO_MANY_FILES;
  if (HasControlCharacter(Recipient) || HasControlCharacter(CC) || HasControlCharacter(Bcc)) {
    LogDebug("Mail address with a control character refused");
    return MAPI_E_UNKNOWN_RECIPIENT;
  }

  bool wasLoggedOn = loggedOn_;
  if (Logon() != SUCCESS_SUCCESS) return MAPI_E_LOGIN_FAILURE;
  struct LogoffAtEnd {
    TEmail* mail;
    bool active;
    ~LogoffAtEnd() {
      if (active) mail->loggedOn_ = false;
    }
  } logoffAtEnd{this, !wasLoggedOn};

  // The values go to the mail program as UTF-8 ("--utf8" keeps it from converting them
  // again); empty values are left out because it refuses them.
  std::vector<std::string> arguments{"--utf8"};
  if (!subject_.empty()) {
    arguments.emplace_back("--subject");
    arguments.push_back(plat::Cp1252ToUtf8(subject_));
  }
  const std::string& body = hasBody_ ? body_ : text_;
  std::string bodyFile;
  if (!body.empty()) {
    // The mail program encodes each byte itself: a CR before a LF would reach the message
    // as a second line break.
    std::string utf8 = plat::Cp1252ToUtf8(plat::WithLineFeeds(body));
    if (EncodedSize(utf8) > MaxBodyArgument) {
      bodyFile = WriteBodyAttachment(utf8);
      if (bodyFile.empty()) {
        LogDebug("Mail text of " + std::to_string(body.size()) + " bytes could not be written to an attachment");
        return MAPI_E_TEXT_TOO_LARGE;
      }
      const std::string name = bodyFile.substr(bodyFile.rfind('/') + 1);
      utf8 = plat::Cp1252ToUtf8(
                 "Der Text ist zu lang f\xFCr den Nachrichtentext; er liegt vollst\xE4ndig als Anhang bei: ") +
             name;
    }
    arguments.emplace_back("--body");
    arguments.push_back(std::move(utf8));
  }
  // Every attachment is checked before anything starts, so a missing one sends nothing.
  for (const std::string& line : Attachment) {
    if (Trim(line).empty()) continue;
    std::string native = plat::NativePath(line);
    if (!plat::FileExists(native)) {
      LogDebug("Mail attachment not found:" + line);
      return MAPI_E_ATTACHMENT_NOT_FOUND;
    }
    arguments.emplace_back("--attach");
    arguments.push_back(native);
  }
  if (!bodyFile.empty()) {
    arguments.emplace_back("--attach");
    arguments.push_back(bodyFile);
  }
  int count = 0;
  std::vector<TMapiRecipient> recipients;
  ResolveRecipients(Recipient, MAPI_TO, count, recipients);
  ResolveRecipients(CC, MAPI_CC, count, recipients);
  ResolveRecipients(Bcc, MAPI_BCC, count, recipients);
  for (const TMapiRecipient& recipient : recipients) {
    arguments.emplace_back(recipient.RecipClass == MAPI_CC ? "--cc" : recipient.RecipClass == MAPI_BCC ? "--bcc" : "--to");
    arguments.push_back(plat::Cp1252ToUtf8(recipient.Address.empty() ? recipient.Name : recipient.Address));
  }

  std::string program = plat::FindProgramOnPath(MailProgram);
  plat::ProgramRun run = plat::RunProgram(program, arguments, WaitSeconds * 1000);
  if (!run.started) {
    LogDebug(std::string(MailProgram) + " could not be started: " + run.error);
    return MAPI_E_FAILURE;
  }
  // Still running: the mail program has the message open for the reader.
  if (!run.finished) return SUCCESS_SUCCESS;
  if (run.exitCode != 0) LogDebug(std::string(MailProgram) + " ended with code " + std::to_string(run.exitCode));
  return MapExitCode(run.exitCode);
}
