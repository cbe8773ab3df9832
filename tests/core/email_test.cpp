// Mail through a stand-in xdg-email placed first on the PATH: it records its arguments,
// one per line, and ends with the code given in its folder's "exitcode" file, or stays
// running for a while (ending with 4) when its folder holds "hold".
#include "core/email.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using quilltest::LogCapture;
using quilltest::ReadFile;
using quilltest::SubFolder;
using quilltest::WriteFile;

// The arguments are written before either control file is looked at, so argv.txt exists once the
// script has run, even with no arguments. The redirection truncates the file, so it holds one run
// only. With "hold", exec keeps the process id the caller waits for, and the redirected streams
// leave no pipe of the caller open during the sleep.
const char kStandIn[] =
    "#!/bin/sh\n"
    "dir=${0%/*}\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/argv.txt\"\n"
    "code=0\n"
    "[ -f \"$dir/hold\" ] && { cd /; exec sh -c 'sleep 3; exit 4' </dev/null >/dev/null 2>&1; }\n"
    "[ -f \"$dir/exitcode\" ] && read code < \"$dir/exitcode\"\n"
    "exit $code\n";

class Mail : public ::testing::Test {
 protected:
  // Clears the recording and both control files before the test, so that Started() and the exit
  // code depend on this test alone. The script is written anew and needs the execute bit, or the
  // PATH search would pass over it.
  void SetUp() override {
    bin = SubFolder("bin");
    std::filesystem::remove(bin + "argv.txt");
    std::filesystem::remove(bin + "exitcode");
    std::filesystem::remove(bin + "hold");
    WriteFile(bin + "xdg-email", kStandIn);
    ::chmod((bin + "xdg-email").c_str(), 0700);
    // The value is copied into savedPath before setenv, because the pointer from getenv may no
    // longer be valid once the variable changes.
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    files = SubFolder("files");
  }
  void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

  std::string Recorded() const { return ReadFile(bin + "argv.txt"); }
  // Tells a refused message from a sent one: the script creates argv.txt on every start, so its
  // absence means the mail program never ran.
  bool Started() const { return std::filesystem::exists(bin + "argv.txt"); }
  // The code stays in force for later sends of the same test until it is written again.
  void ExitWith(int code) const { WriteFile(bin + "exitcode", std::to_string(code) + "\n"); }
  // Creates the file as well as naming it, so that the path passes the check for missing
  // attachments.
  std::string File(const std::string& name) const {
    WriteFile(files + name, "content of " + name);
    return files + name;
  }
  // Builds the text the script would record, with one line feed after each argument. Line feeds
  // inside an argument look the same as those between arguments: {"--body", "a\nb\n"} becomes
  // "--body\na\nb\n\n", so an empty last line can belong to the body.
  static std::string Arguments(std::initializer_list<std::string> arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += argument + "\n";
    return text;
  }

  std::string bin;
  std::string files;
  std::string savedPath;
};

// Covers the whole path from Windows-1252 text to UTF-8 arguments: \xFC\xDF arrives as "üß" and CR
// LF as a line feed. The quotes, $HOME and backticks must arrive unchanged, which they would not
// if a shell read the command line. The attachment list is split at line ends, not at blanks, so
// "Bericht 1.txt" stays one argument.
TEST_F(Mail, SendMailHandsSubjectBodyAndAttachmentsOverAsUtf8Arguments) {
  std::string first = File("Bericht 1.txt");
  std::string second = File("notes.htm");
  std::filesystem::path before = std::filesystem::current_path();
  LogCapture log;
  TTools tools;
  tools.SendMail(
      "Gr\xFC\xDF"
      "e aus dem Buch",
      "Zeile 1\r\nZeile 2 \xE4\xF6\r\n\r\n\"$HOME\" `x`;", first + "\r\n" + second + "\r\n");
  EXPECT_EQ(Recorded(),
            Arguments({"--utf8", "--subject", "Grüße aus dem Buch", "--body",
                       "Zeile 1\nZeile 2 äö\n\n\"$HOME\" `x`;", "--attach", first, "--attach", second}));
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// The mail program percent-encodes every byte of the body itself: a CR before the line feed
// would reach the message as a second line break.
TEST_F(Mail, TheBodyReachesTheMailProgramWithPlainLineFeeds) {
  // CR LF has to be taken as a pair before a lone CR is replaced. In "a\n\r\n\rb" the breaks are
  // LF, CR LF and CR, giving three line feeds; replacing every CR by itself would give four.
  const struct {
    const char* body;
    const char* sent;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\nb\n"},
      {"a\n\r\n\rb", "a\n\n\nb"},
      {"\r\n", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TEmail mail;
    mail.SetBodyText(c.body);
    EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    EXPECT_EQ(Recorded(), Arguments({"--utf8", "--body", c.sent}));
  }
}

// One missing file stops the whole message, even though the first attachment exists. The check
// therefore has to run over the full list before the mail program is started.
TEST_F(Mail, AMissingAttachmentGivesCode11AndStartsNothing) {
  TEmail mail;
  mail.SetSubject("s");
  mail.Attachment.SetText(File("here.txt") + "\n" + files + "gone.txt\n");
  EXPECT_EQ(mail.SendMail(), MAPI_E_ATTACHMENT_NOT_FOUND);
  EXPECT_FALSE(Started());

  // The same failure through TTools, where the code ends up as a log line instead of a return
  // value.
  LogCapture log;
  TTools tools;
  tools.SendMail("s", "b", files + "gone.txt");
  EXPECT_FALSE(Started());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:The specified attachment was not found. No message was sent."),
            std::string::npos)
      << log.Lines()[0];
}

// The subject here has 258 characters: 250 times "a" and the eight of "bcdefXYZ". The cut at 255
// keeps "bcdef" and drops "XYZ". The empty body and attachment list must give no option at all,
// not an option with an empty value.
TEST_F(Mail, TheSubjectIsCutTo255CharactersAndEmptyValuesAreLeftOut) {
  TTools tools;
  tools.SendMail(std::string(250, 'a') + "bcdefXYZ", "", "");
  EXPECT_EQ(Recorded(), Arguments({"--utf8", "--subject", std::string(250, 'a') + "bcdef"}));

  TEmail mail;
  mail.SetText("short body");
  EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
  EXPECT_EQ(Recorded(), Arguments({"--utf8", "--body", "short body"}));
  // After this call Text() is empty although the body is sent in full, so Text() cannot be used to
  // find out what will go out. The short body set before must not be sent along.
  mail.SetBodyText(std::string(1000, 'x'));
  EXPECT_EQ(mail.Text(), "");
  EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
  EXPECT_EQ(Recorded(), Arguments({"--utf8", "--body", std::string(1000, 'x')}));
}

// The mail program carries the body inside one address argument, percent-encoded, and the
// system caps one argument near 128 KB: a longer text goes whole as a text attachment.
TEST_F(Mail, ABodyTooLongForOneArgumentGoesWholeAsAnAttachment) {
  // Each line carries its own offset, so a lost, repeated or shifted piece would show up in the
  // comparison with the attached file.
  std::string lines;
  while (lines.size() < 150000) lines += "Zeile " + std::to_string(lines.size()) + "\r\n";
  // The limit counts the percent-encoded length, not the characters. An "x" stays one byte, so
  // exactly MaxBodyArgument of them still fit and one more does not. An "ä" is two bytes in UTF-8
  // and six when encoded, so 40,000 of them need 240,000 bytes.
  const struct {
    const char* name;
    std::string body;
    bool attached;
  } cases[] = {
      {"short text", std::string(30000, 'x'), false},
      {"letters near the bound", std::string(TEmail::MaxBodyArgument, 'x'), false},
      {"letters past the bound", std::string(TEmail::MaxBodyArgument + 1, 'x'), true},
      {"140,000 letters", std::string(140000, 'x'), true},
      {"umlauts, short but three times as long encoded", std::string(40000, '\xE4'), true},
      {"many lines", lines, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTools tools;
    LogCapture log;
    tools.SendMail("Betreff", c.body, "");
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    const std::string recorded = Recorded();
    if (!c.attached) {
      EXPECT_EQ(recorded, Arguments({"--utf8", "--subject", "Betreff", "--body", plat::Cp1252ToUtf8(c.body)}));
      continue;
    }
    // The marker is 10 characters long, so the path starts at attach + 10. The length takes off
    // one more for the line feed that ends the recording. The part up to attach + 1 keeps the line
    // feed that closes the body argument.
    const auto attach = recorded.find("\n--attach\n");
    ASSERT_NE(attach, std::string::npos);
    const std::string file = recorded.substr(attach + 10, recorded.size() - attach - 11);
    EXPECT_EQ(recorded.substr(0, attach + 1),
              Arguments({"--utf8", "--subject", "Betreff", "--body",
                         "Der Text ist zu lang f\u00fcr den Nachrichtentext; er liegt vollst\u00e4ndig als Anhang "
                         "bei: " +
                             std::filesystem::path(file).filename().string()}));
    EXPECT_EQ(std::filesystem::path(file).extension(), ".txt");
    // Only the CR is erased, so the search can go on from the same position, where the line feed
    // now stands.
    std::string withLineFeeds = c.body;
    for (auto at = withLineFeeds.find("\r\n"); at != std::string::npos; at = withLineFeeds.find("\r\n", at))
      withLineFeeds.erase(at, 1);
    // The file is read after SendMail has returned, so it has to outlive the call and the objects
    // used for it.
    EXPECT_EQ(ReadFile(file), plat::Cp1252ToUtf8(withLineFeeds));
  }
}

TEST_F(Mail, RecipientsGoAsOptionValuesWithBracketedAddressesTakenLiterally) {
  TEmail mail;
  mail.Recipient.SetText("Anna <anna@example.org>\n\n[-x@example.org]\n");
  mail.CC.SetText("cc@example.org");
  mail.Bcc.SetText("--help");
  EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
  EXPECT_EQ(Recorded(), Arguments({"--utf8", "--to", "Anna <anna@example.org>", "--to", "-x@example.org", "--cc",
                                   "cc@example.org", "--bcc", "--help"}));
}

// The entries of each class follow those before them, and the count runs on across the
// lists; empty lines give none.
TEST(MailRecipients, ResolvingAppendsOneEntryPerLineWithItsClass) {
  // No brackets means the line is only a name and the address stays empty. With brackets, they are
  // dropped and the remaining text serves as both name and address, even when they stand the wrong
  // way round as in the "Bert" line.
  TEmail mail;
  TStringList to, cc;
  to.SetText("Anna\n\n[anna@example.org]\n");
  cc.SetText("Bert ]b@example.org[\n");
  int count = 0;
  std::vector<TMapiRecipient> entries;
  EXPECT_EQ(mail.ResolveRecipients(to, MAPI_TO, count, entries), SUCCESS_SUCCESS);
  EXPECT_EQ(mail.ResolveRecipients(cc, MAPI_CC, count, entries), SUCCESS_SUCCESS);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(entries.size(), 3u);
  const struct {
    const char* name;
    const char* address;
    uint32_t recipClass;
  } expected[] = {{"Anna", "", MAPI_TO},
                  {"anna@example.org", "anna@example.org", MAPI_TO},
                  {"Bert b@example.org", "Bert b@example.org", MAPI_CC}};
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].Name, expected[i].name);
    EXPECT_EQ(entries[i].Address, expected[i].address);
    EXPECT_EQ(entries[i].RecipClass, expected[i].recipClass);
  }
}

TEST_F(Mail, AddressesWithLineBreaksOrControlCharactersAreRefusedBeforeAnythingStarts) {
  // A line break in an address could add a header line to the message. The explicit length is
  // needed for the address with the zero byte, since a string built from the bare literal would
  // end at "a@exa".
  const std::string addresses[] = {"a@example.org\r\nBcc: b@example.org", "a@example.org\nX: y", "a\t@example.org",
                                   std::string("a@exa\0mple.org", 15), "a@example.org\x7F"};
  for (const std::string& address : addresses) {
    for (TStringList TEmail::*list : {&TEmail::Recipient, &TEmail::CC, &TEmail::Bcc}) {
      // Add puts the address in as one entry. SetText would split it at the line breaks, and the
      // check would see two harmless-looking lines.
      TEmail mail;
      (mail.*list).Add(address);
      EXPECT_EQ(mail.SendMail(), MAPI_E_UNKNOWN_RECIPIENT);
      EXPECT_FALSE(Started());
    }
  }
}

// The codes 1, 4 and 77 share the general failure, so an exit code without a mapping of its own
// must not pass as success. The exit code file is rewritten for each case.
TEST_F(Mail, ExitCodesOfTheMailProgramMapToTheNearestMapiCodes) {
  const struct {
    int exitCode;
    uint32_t result;
  } cases[] = {{0, SUCCESS_SUCCESS},      {1, MAPI_E_FAILURE}, {2, MAPI_E_ATTACHMENT_NOT_FOUND},
               {3, MAPI_E_LOGIN_FAILURE}, {4, MAPI_E_FAILURE}, {5, MAPI_E_ATTACHMENT_OPEN_FAILURE},
               {77, MAPI_E_FAILURE}};
  for (const auto& c : cases) {
    ExitWith(c.exitCode);
    TEmail mail;
    EXPECT_EQ(mail.SendMail(), c.result) << "exit code " << c.exitCode;
  }
}

// With no waiting time SendMail returns while the script still sleeps, so there is no exit code to
// judge by and the result is success. Waiting the three seconds out would bring code 4, which maps
// to MAPI_E_FAILURE.
TEST_F(Mail, AMailProgramStillRunningAfterTheWaitHasTakenTheMessage) {
  WriteFile(bin + "hold", "");
  TEmail mail;
  mail.WaitSeconds = 0;
  EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
}

// PATH is replaced, not extended, so an xdg-email installed on the system cannot be found either.
// TearDown puts the old value back.
TEST_F(Mail, WithoutTheMailProgramLogonRaisesAndTheFolderIsRestored) {
  ::setenv("PATH", SubFolder("empty").c_str(), 1);
  TEmail mail;
  EXPECT_FALSE(mail.MAPIavail());
  EXPECT_THROW(mail.Logon(), EMAPIunavailable);
  EXPECT_THROW(mail.SendMail(), EMAPIunavailable);

  std::filesystem::path before = std::filesystem::current_path();
  TTools tools;
  // The reader tells the user in words rather than passing the exception up.
  EXPECT_EQ(tools.SendMail("s", "b", ""),
            "Die E-Mail wurde nicht erstellt: Es ist kein E-Mail-Programm eingerichtet.");
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(MapiErrors, OnlyCodesWithATextAreLoggedAtErrorLevel) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, nullptr},
      {1, nullptr},
      {8, nullptr},
      {11, "The specified attachment was not found. No message was sent."},
      {18, "The text in the message was too large to sent; the message was not sent."},
      {21,
       "A recipient matched more than one of the recipient descriptor structures and MAPI_DIALOG was not set. "
       "No message was sent."},
  };
  // A new capture for each code keeps the line count to what that code logged.
  for (const auto& c : cases) {
    LogCapture log;
    LogMapiError(c.code);
    if (!c.text) {
      EXPECT_TRUE(log.Lines().empty()) << c.code;
    } else {
      ASSERT_EQ(log.Lines().size(), 1u) << c.code;
      EXPECT_NE(log.Lines()[0].find(std::string("-ERROR:") + c.text), std::string::npos) << log.Lines()[0];
    }
  }
}

}  // namespace
