#pragma once

#include "frontend/error_report.h"
#include "ui/error_prompt.h"

namespace zelkora {

// The report's hold on this window: the program file's name as caption, and the release of
// the widget that grabbed the mouse.
TReportWindow ReportWindow();

// The prompt box behind the report's UTF-8 texts.
TPromptAnswer ShowErrorPromptUtf8(const std::string& caption, const std::string& text);

}  // namespace zelkora
