#pragma once

#include <QString>

namespace zelkora {

enum class TPromptAnswer { Ok, Abort };

// The application's title where the toolkit needs one: the program file's name without folder
// and extension.
QString ApplicationTitle();
QString ApplicationTitleOf(const QString& program_path);

// The message with a full stop at its end, unless it is empty or has one already.
QString MessageWithFullStop(const QString& message);

// The four lines of the error prompt: the message (with its full stop), an empty line, and
// the two lines about OK and Abort, separated by CR LF.
QString ErrorPromptText(const QString& message);

// The modal error prompt, owned by the active window: error icon, "&OK" (the default, also
// for Escape and the close box) and "Abort".
TPromptAnswer ShowErrorPromptBox(const QString& caption, const QString& text);

}  // namespace zelkora
