/*
 * Turns a layout class name into a newly created control by trying the known names in turn. An
 * unknown name creates nothing, so the caller has to test for null.
 */
#include "ui/controls/ControlFactory.h"

#include "ui/controls/CircleProgressUI.h"
#include "ui/controls/SButtonUI.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/controls/UIEqualizerAc.h"

CControlUI* CreateOwnControl(const QString& className, QWidget* parent) {
  auto is = [&className](const char* name) { return className.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  if (is("Curve")) return new UIEqualizer(parent);
  if (is("CurveAc")) return new UIEqualizerAc(parent);
  if (is("CircleProgress")) return new CCircleProgressUI(parent);
  if (is("SButton")) return new CSButtonUI(parent);
  return nullptr;
}
