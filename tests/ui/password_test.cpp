// The device's password: the prompt that asks for it, and what the window keeps of it for the
// rest of the session.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prompt_answerer.h"
#include "ui/password_memory.h"
#include "ui/password_prompt.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// One thing that happens to the memory: a run starts or fails, a password is given, or one is
// asked for (with what the memory answers).
struct MemoryStep {
  enum Kind { RunStarts, Keep, RunFailed, Recall } kind;
  const char* address = "";
  const char* password = nullptr;  // given (Keep), or expected (Recall; nullptr: none)
};

struct MemoryRow {
  const char* name;
  std::vector<MemoryStep> steps;
};

TEST(PasswordMemory, KeepsWhatWasGivenPerAddressUntilARunThatUsedItFails) {
  using S = MemoryStep;
  const MemoryRow rows[] = {
      {"nothing given", {{S::RunStarts}, {S::Recall, "a"}}},
      {"kept for the same address",
       {{S::RunStarts}, {S::Keep, "a", "one"}, {S::RunStarts}, {S::Recall, "a", "one"}}},
      {"not for another address", {{S::RunStarts}, {S::Keep, "a", "one"}, {S::Recall, "b"}}},
      {"the address as given, not a lookalike",
       {{S::Keep, "host", "one"}, {S::Recall, "Host"}, {S::Recall, "host ", nullptr}}},
      {"a later password replaces the earlier one",
       {{S::Keep, "a", "one"}, {S::Keep, "a", "two"}, {S::Recall, "a", "two"}}},
      {"a failed run forgets what it was given",
       {{S::RunStarts}, {S::Keep, "a", "one"}, {S::RunFailed}, {S::RunStarts}, {S::Recall, "a"}}},
      {"a failed run forgets what it recalled",
       {{S::Keep, "a", "one"},
        {S::RunStarts},
        {S::Recall, "a", "one"},
        {S::RunFailed},
        {S::RunStarts},
        {S::Recall, "a"}}},
      {"a failed run keeps what it did not use",
       {{S::Keep, "a", "one"},
        {S::Keep, "b", "two"},
        {S::RunStarts},
        {S::Recall, "b", "two"},
        {S::RunFailed},
        {S::Recall, "a", "one"},
        {S::Recall, "b"}}},
      {"a failure after the run that used it is not its own",
       {{S::RunStarts},
        {S::Keep, "a", "one"},
        {S::RunStarts},  // the run that used it completed
        {S::RunFailed},  // this one failed before it asked
        {S::Recall, "a", "one"}}},
  };
  for (const MemoryRow& row : rows) {
    SCOPED_TRACE(row.name);
    TPasswordMemory memory;
    for (const MemoryStep& step : row.steps) {
      switch (step.kind) {
        case S::RunStarts:
          memory.RunStarts();
          break;
        case S::Keep:
          memory.Keep(step.address, step.password);
          break;
        case S::RunFailed:
          memory.RunFailed();
          break;
        case S::Recall: {
          const std::optional<std::string> recalled = memory.Recall(step.address);
          if (step.password == nullptr) {
            EXPECT_FALSE(recalled.has_value()) << step.address;
          } else {
            EXPECT_EQ(recalled, std::optional<std::string>(step.password)) << step.address;
          }
          break;
        }
      }
    }
  }
}

struct AnswerRow {
  const char* name;
  std::function<void(QDialog*)> answer;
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
    PromptAnswerer answerer([](QDialog* p) { p->reject(); });
    EXPECT_EQ(W().DevicePassword("localhost"), std::nullopt);
    EXPECT_EQ(W().DevicePassword("localhost"), std::nullopt);
    EXPECT_EQ(answerer.seen.count, 2) << "a cancelled prompt keeps nothing";
  }
}

}  // namespace
}  // namespace zelkora::testing
