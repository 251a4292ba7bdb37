/*
 * Builds the progress bar with Qt's percentage text turned off.
 */
#include "ui/kit/SimpleControls.h"

CProgressUI::CProgressUI(QWidget* parent) : QProgressBar(parent), CControlUI(this) {
  setTextVisible(false);
}
