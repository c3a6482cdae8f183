// E-mail over SMTP to a loopback sink: headers, HTML body, the XLSX attachment, login.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "notify/channel_send.h"
#include "notify/email_message.h"
#include "notify/robot_sign.h"
#include "notify/smtp_send.h"
#include "notify_fixtures.h"
#include "smtp_sink.h"

namespace qinghe {
namespace {

using test::SampleBatch;
using test::SampleItem;
using test::SmtpSink;

// An upper bound on waiting for the sink to record a mail.
constexpr std::chrono::seconds kWait{10};

// A mail channel to the loopback sink in plain mode, with login and two recipients. Tests switch
// the security mode as needed.
ChannelConfig MailChannel(int port) {
  ChannelConfig channel = test::TestChannel(ChannelKind::kEmail, "", "邮件");
  channel.smtp_host = "127.0.0.1";
  channel.smtp_port = port;
  channel.security = MailSecurity::kPlain;
  channel.username = "seller@example.com";
  channel.password = "mail-pass-7788";
  channel.mail_from = "seller@example.com";
  channel.mail_to = {"team@example.com", "boss@example.com"};
  return channel;
}

// The base64 body of the MIME part whose headers hold `marker`.
std::string PartBody(const std::string& data, const std::string& marker) {
  // If the marker is missing, an empty string comes back.
  const std::size_t at = data.find(marker);
  if (at == std::string::npos) return {};
  // The part's headers end at the first blank line after the marker, and its body runs to the next
  // boundary line. begin + 4 skips the "\r\n\r\n" itself.
  const std::size_t begin = data.find("\r\n\r\n", at);
  const std::size_t end = data.find("\r\n--", begin);
  return test::DecodeBase64(data.substr(begin + 4, end - begin - 4));
}

TEST(EmailTest, MailCarriesHtmlBodyAndWorkbookToEveryRecipient) {
  SmtpSink sink;
  const ChannelConfig channel = MailChannel(sink.Port());
  // The first title carries HTML tags so the body's escaping can be checked.
  const NotifyBatch batch =
      SampleBatch({SampleItem(1, "s1", "99.00", "<b>限量</b> 连衣裙"), SampleItem(2, "s2")});
  const ChannelResult result = SendToChannel(channel, batch, {});
  ASSERT_TRUE(result.ok) << result.detail;
  EXPECT_EQ(ResultLine(channel, result), "通知「邮件」(email)：已发送 1 条消息，2 件宝贝");

  ASSERT_TRUE(sink.WaitForMails(1, kWait));
  const SmtpSink::Mail mail = sink.Mails().at(0);
  // The sink records the login as user name, a NUL byte, then the password.
  EXPECT_EQ(mail.auth, std::string("seller@example.com") + '\0' + "mail-pass-7788");
  EXPECT_EQ(mail.mail_from, "<seller@example.com>");
  // Both recipients arrive, in their configured order and in angle brackets.
  EXPECT_EQ(mail.recipients,
            (std::vector<std::string>{"<team@example.com>", "<boss@example.com>"}));
  EXPECT_NE(mail.data.find("To: <team@example.com>, <boss@example.com>\r\n"), std::string::npos);
  // Items 1 and 2 come from shops s1 and s2, hence "2 家店铺上新 2 件宝贝".
  EXPECT_NE(mail.data.find("Subject: " + EncodedHeaderWord("店铺上新提醒：2 家店铺上新 2 件宝贝")),
            std::string::npos);

  const std::string html = PartBody(mail.data, "text/html");
  // Tags in a title reach the HTML escaped, not as markup.
  EXPECT_NE(html.find("&lt;b&gt;限量&lt;/b&gt; 连衣裙"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"https://item.taobao.com/item.htm?id=1002\">"), std::string::npos);

  // The date in the file name matches the date in SampleBatch's run_time, 2026-12-13.
  EXPECT_NE(mail.data.find("filename=\"new-items-2026_12_13.xlsx\""), std::string::npos);
  const std::string workbook = PartBody(mail.data, "spreadsheetml");
  ASSERT_GT(workbook.size(), 100u);
  EXPECT_EQ(workbook.substr(0, 2), "PK");  // a zip container, as every .xlsx
}

TEST(EmailTest, SubjectWordsDecodeToTheHeadline) {
  const std::string subject = "店铺上新提醒：12 家店铺上新 345 件宝贝";
  const std::string encoded = EncodedHeaderWord(subject);
  std::string decoded;
  // Each word starts with "=?UTF-8?B?", which is 10 characters, so the base64 runs from at + 10 up
  // to the next "?=".
  for (std::size_t at = encoded.find("=?UTF-8?B?"); at != std::string::npos;
       at = encoded.find("=?UTF-8?B?", at + 1)) {
    const std::size_t end = encoded.find("?=", at + 10);
    ASSERT_LE(end - at + 2, 75u);  // the longest encoded word RFC 2047 allows
    decoded += test::DecodeBase64(encoded.substr(at + 10, end - at - 10));
  }
  EXPECT_EQ(decoded, subject);
  // A pure ASCII subject is left as it is.
  EXPECT_EQ(EncodedHeaderWord("plain"), "plain");
}

TEST(EmailTest, LongListsAreCutInTheBodyButWholeInTheWorkbook) {
  std::vector<NotifyItem> items;
  // 25 items more than the body lists, so exactly 25 must be reported as left out.
  for (int i = 0; i < static_cast<int>(kMailListedItems) + 25; ++i) items.push_back(SampleItem(i));
  std::string error;
  const std::optional<MailContent> mail = BuildMail(SampleBatch(items), &error);
  ASSERT_TRUE(mail) << error;
  EXPECT_EQ(mail->items_listed, kMailListedItems);
  EXPECT_EQ(mail->items_left_out, 25u);
  EXPECT_NE(mail->html.find("另有 25 件宝贝未列出"), std::string::npos);
  // The last item is in the workbook's shared strings (compressed): the workbook grows with
  // every item, so compare with a one-item workbook.
  const std::optional<MailContent> small = BuildMail(SampleBatch({SampleItem(1)}), &error);
  ASSERT_TRUE(small);
  // The large workbook must exceed the one-item workbook by more than 1000 bytes, which shows the
  // items the body leaves out are still in the attachment.
  EXPECT_GT(mail->attachment.size(), small->attachment.size() + 1000);
}

// A throw-away certificate for 127.0.0.1, made with the openssl command.
struct TestCertificate {
  std::filesystem::path folder;
  std::string cert;
  std::string key;

  TestCertificate() {
    // The folder name carries the process id, so test processes running at once do not share
    // files.
    folder =
        std::filesystem::temp_directory_path() / ("qinghe-smtp-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    cert = (folder / "cert.pem").string();
    key = (folder / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    // If openssl fails, cert is cleared, and each test using it stops at its ASSERT.
    if (std::system(command.c_str()) != 0) cert.clear();
  }
  // The folder and both PEM files are removed when the certificate goes out of scope.
  ~TestCertificate() { std::filesystem::remove_all(folder); }
};

// Both TLS modes carry the login and the mail encrypted, with the server's certificate checked.
TEST(EmailTest, ImplicitTlsAndStartTlsCarryLoginAndMail) {
  const TestCertificate certificate;
  ASSERT_FALSE(certificate.cert.empty()) << "openssl req failed";
  SendOptions options;
  // The self-signed certificate is added as an extra CA, so the client can check it and accept it.
  options.extra_ca_file = certificate.cert;
  // The same sink certificate is used for both modes: implicit TLS from connect, and STARTTLS
  // after a plain greeting.
  for (const auto& [sink_mode, security] :
       {std::pair{test::SinkTls::kImplicit, MailSecurity::kImplicitTls},
        std::pair{test::SinkTls::kStartTls, MailSecurity::kStartTls}}) {
    SmtpSink sink(sink_mode, certificate.cert, certificate.key);
    ChannelConfig channel = MailChannel(sink.Port());
    channel.security = security;
    const ChannelResult result = SendToChannel(channel, SampleBatch({SampleItem(1)}), options);
    ASSERT_TRUE(result.ok) << MailSecurityName(security) << ": " << result.detail;
    ASSERT_TRUE(sink.WaitForMails(1, kWait));
    const SmtpSink::Mail mail = sink.Mails().at(0);
    // The sink marks whether the mail arrived over TLS, and a mail that came in plain text fails
    // here.
    EXPECT_TRUE(mail.tls) << MailSecurityName(security);
    EXPECT_EQ(mail.auth, std::string("seller@example.com") + '\0' + "mail-pass-7788");
  }
}

// A server that does not offer STARTTLS never receives the password in clear text, and a
// certificate the system does not trust is refused.
TEST(EmailTest, NoTlsNoMail) {
  // This sink offers no STARTTLS, so a STARTTLS channel must give up.
  SmtpSink plain_only;
  ChannelConfig channel = MailChannel(plain_only.Port());
  channel.security = MailSecurity::kStartTls;
  const ChannelResult without_tls = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
  EXPECT_FALSE(without_tls.ok);
  // A single attempt shows the missing STARTTLS is not retried, even though TestChannel allows 2.
  EXPECT_EQ(without_tls.attempts, 1);
  EXPECT_TRUE(plain_only.Mails().empty());

  const TestCertificate certificate;
  ASSERT_FALSE(certificate.cert.empty());
  // The options carry no extra CA, so the self-signed certificate is not trusted and the send must
  // fail.
  SmtpSink untrusted(test::SinkTls::kImplicit, certificate.cert, certificate.key);
  channel = MailChannel(untrusted.Port());
  channel.security = MailSecurity::kImplicitTls;
  const ChannelResult refused = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(untrusted.Mails().empty());
}

TEST(EmailTest, UnreachableServerFailsAfterItsRetries) {
  int port = 0;
  {
    // The sink's port is taken while it runs and freed when it goes out of scope at the closing
    // brace.
    SmtpSink closed;  // a port that was just free
    port = closed.Port();
  }
  ChannelConfig channel = MailChannel(port);
  const ChannelResult result = SendToChannel(channel, SampleBatch({SampleItem(1)}), {});
  EXPECT_FALSE(result.ok);
  // TestChannel allows 2 attempts, and a refused connection uses both.
  EXPECT_EQ(result.attempts, 2);
  // The failure line must not contain the password.
  EXPECT_EQ(ResultLine(channel, result).find("mail-pass-7788"), std::string::npos);
}

}  // namespace
}  // namespace qinghe
