/*
 * Adapts Qt's caption, mouse grab and message box to the error report's UTF-8 callbacks.
 */
#include "ui/error_report.h"

#include <QWidget>

namespace zelkora {

TReportWindow ReportWindow() {
  return {[] { return ApplicationTitle().toStdString(); },
          [] {
            // A remaining grab would keep the mouse from the prompt's buttons.
            if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
          }};
}

TPromptAnswer ShowErrorPromptUtf8(const std::string& caption, const std::string& text) {
  return ShowErrorPromptBox(QString::fromStdString(caption), QString::fromStdString(text));
}

}  // namespace zelkora
