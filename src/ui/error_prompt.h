#pragma once

#include <QString>

#include "frontend/error_prompt_text.h"

namespace zelkora {

// The application's title where the toolkit needs one: the program file's name without folder
// and extension.
QString ApplicationTitle();
QString ApplicationTitleOf(const QString& program_path);

// The modal error prompt, owned by the active window: error icon, "&OK" (the default, also
// for Escape and the close box) and "Abort".
TPromptAnswer ShowErrorPromptBox(const QString& caption, const QString& text);

}  // namespace zelkora
