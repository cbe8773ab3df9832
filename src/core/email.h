#pragma once
// TEmail: hands one mail to the desktop's mail program. The interface is that of a Simple
// MAPI client (logon, send, logoff, MAPI result codes); underneath, xdg-email opens the
// reader's mail program with the message filled in, so the reader addresses and sends it
// there. Texts are Windows-1252.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stringlist.h"

// Simple MAPI result codes.
inline constexpr uint32_t SUCCESS_SUCCESS = 0;
inline constexpr uint32_t MAPI_E_USER_ABORT = 1;
inline constexpr uint32_t MAPI_E_FAILURE = 2;
inline constexpr uint32_t MAPI_E_LOGIN_FAILURE = 3;
inline constexpr uint32_t MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr uint32_t MAPI_E_TOO_MANY_SESSIONS = 8;
inline constexpr uint32_t MAPI_E_TOO_MANY_FILES = 9;
inline constexpr uint32_t MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr uint32_t MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr uint32_t MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr uint32_t MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr uint32_t MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr uint32_t MAPI_E_TEXT_TOO_LARGE = 18;
inline constexpr uint32_t MAPI_E_AMBIGUOUS_RECIPIENT = 21;

// Recipient classes.
inline constexpr uint32_t MAPI_TO = 1;
inline constexpr uint32_t MAPI_CC = 2;
inline constexpr uint32_t MAPI_BCC = 3;

// One resolved recipient: the name the mail system knows, and the address when the line
// was taken literally.
struct TMapiRecipient {
  std::string Name;
  std::string Address;
  uint32_t RecipClass = MAPI_TO;
};

class EMAPIunavailable : public std::runtime_error {
 public:
  EMAPIunavailable() : std::runtime_error("MAPI services are not available on this system") {}
};

class TEmail {
 public:
  // The program that composes the mail.
  static constexpr char MailProgram[] = "xdg-email";
  // Lists beyond these sizes are refused before anything starts.
  static constexpr int MaxRecipients = 100000;
  static constexpr int MaxAttachments = 100000;
  // The mail program hands the whole message on as one address argument, with the body
  // percent-encoded, and the system caps one argument at 128 KB. A body whose encoded
  // form passes this goes whole as a text attachment, with a short body that says so.
  static constexpr size_t MaxBodyArgument = 100000;

  explicit TEmail(void* owner = nullptr);
  virtual ~TEmail();
  TEmail(const TEmail&) = delete;
  TEmail& operator=(const TEmail&) = delete;

  // Raises EMAPIunavailable when the mail program is not on the PATH.
  virtual void CheckMAPIAvailable() const;
  bool MAPIavail() const;

  // 0, or raises when unavailable. There is nothing to log on to: the mail program runs
  // under the reader's own account.
  uint32_t Logon();
  uint32_t Logoff();
  // 0 when the mail program took the message; otherwise a MAPI code (see the .cpp for how
  // its exit codes map). Nothing is started when an attachment is missing (11), or when
  // a long body cannot be written to its attachment (18).
  uint32_t SendMail();

  // One entry per non-empty line of the list, appended to recipients with the class; count
  // grows with each. There is no address book to resolve a line against: a line with "["
  // and "]" is the address itself (without its first "]" and "["), any other line stays
  // as it is as the name. 0, or the last failure.
  uint32_t ResolveRecipients(TStringList& list, uint32_t recipientClass, int& count,
                             std::vector<TMapiRecipient>& recipients);

  // Lifts the 255-character limit of Text; empties Text.
  void SetBodyText(const std::string& text);

  const std::string& Subject() const { return subject_; }
  void SetSubject(const std::string& subject);  // cut to 255 characters
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);  // cut to 255 characters

  TStringList Recipient;
  TStringList CC;
  TStringList Bcc;
  TStringList Attachment;  // full paths, one per line
  // Kept for callers that set them; the desktop's mail program has no use for them.
  std::string Profile;
  std::string Password;
  bool UseDefProfile = false;
  bool DownLoadFirst = false;
  bool ShowDialog = false;  // the mail program always shows its composer
  bool Acknowledge = false;
  bool UnreadOnly = false;

  // Seconds the mail program is given to take the message before the call returns; one
  // that is still running then counts as having taken it.
  int WaitSeconds = 10;

 private:
  bool loggedOn_ = false;
  std::string subject_;
  std::string text_;
  std::string body_;
  bool hasBody_ = false;
};
