// The device's password: the prompt that asks for it, and what the window keeps of it for the
// rest of the session.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prompt_answerer.h"
#include "ui/password_prompt.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// Checks DevicePassword through real prompts, with PromptAnswerer playing the user. Its timer
// looks every 5 ms for an active modal dialog, records what it shows and then runs the test's
// answer on it. DevicePassword returns only once the prompt is settled, so the answerer has to
// exist before the call. The first test walks through the ways to answer, the second counts
// prompts to tell a kept password from a new question.
struct AnswerRow {
  const char* name;
  std::function<void(QDialog*)> answer;
  // nullopt stands for a cancelled prompt; an empty string is a real answer and must not be mixed
  // up with it.
  std::optional<std::string> given;
};

using PasswordTest = WindowTest;

TEST_F(PasswordTest, PromptNamesTheDeviceMasksTheInputAndCancelMeansNone) {
  const AnswerRow rows[] = {
      {"OK",
       [](QDialog* p) {
         Type(p, "s3cret pass");
         Button(p, QDialogButtonBox::Ok)->click();
       },
       "s3cret pass"},
      {"Enter",
       [](QDialog* p) {
         Type(p, "s3cret");
         QTest::keyClick(p->findChild<QLineEdit*>(QStringLiteral("edPassword")), Qt::Key_Return);
       },
       "s3cret"},
      {"OK with nothing typed: an empty password",
       [](QDialog* p) { Button(p, QDialogButtonBox::Ok)->click(); }, ""},
      {"Cancel",
       [](QDialog* p) {
         Type(p, "typed");
         Button(p, QDialogButtonBox::Cancel)->click();
       },
       std::nullopt},
      {"Escape", [](QDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }, std::nullopt},
      {"close box", [](QDialog* p) { p->close(); }, std::nullopt},
  };
  int device = 1;
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row a device of its own: nothing is kept for it yet.
    const std::string address = "127.0.0." + std::to_string(++device) + " <b>x</b>";
    QApplication::setActiveWindow(&W());
    PromptAnswerer answerer(row.answer);
    const std::optional<std::string> given = W().DevicePassword(address);

    EXPECT_EQ(given, row.given);
    // An answer that left the prompt open would be given again at the next tick and push the count
    // past 1.
    EXPECT_EQ(answerer.seen.count, 1);
    EXPECT_EQ(answerer.seen.caption, "Device password");
    EXPECT_EQ(answerer.seen.text,
              "Password for the device at " + QString::fromStdString(address) + ":");
    EXPECT_EQ(answerer.seen.format, Qt::PlainText) << "an address is no markup";
    EXPECT_EQ(answerer.seen.echo, QLineEdit::Password);
    EXPECT_TRUE(answerer.seen.modal);
    EXPECT_EQ(answerer.seen.owner, &W());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the prompt is gone afterwards";
  }
}

TEST_F(PasswordTest, WindowAsksOncePerDeviceAndAgainAfterCancel) {
  auto give = [](QDialog* p) {
    Type(p, "s3cret");
    Button(p, QDialogButtonBox::Ok)->click();
  };
  {
    PromptAnswerer answerer(give);
    EXPECT_EQ(W().DevicePassword("127.0.0.1"), "s3cret");
    EXPECT_EQ(W().DevicePassword("127.0.0.1"), "s3cret");
    EXPECT_EQ(answerer.seen.count, 1) << "the second time the kept password serves";
    EXPECT_EQ(W().DevicePassword("::1"), "s3cret");
    EXPECT_EQ(answerer.seen.count, 2) << "another device is asked for its own";
  }
  {
    // A fresh answerer counts from 0, and "localhost" has no password kept from the block above,
    // so both calls have to prompt.
    PromptAnswerer answerer([](QDialog* p) { p->reject(); });
    EXPECT_EQ(W().DevicePassword("localhost"), std::nullopt);
    EXPECT_EQ(W().DevicePassword("localhost"), std::nullopt);
    EXPECT_EQ(answerer.seen.count, 2) << "a cancelled prompt keeps nothing";
  }
}

}  // namespace
}  // namespace zelkora::testing
