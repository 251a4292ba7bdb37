#pragma once

#include <QString>

class CControlUI;
class QWidget;

// The tool's own controls by layout class, compared without regard to case: "Curve",
// "CurveAc", "CircleProgress" and "SButton". Null for any other class.
CControlUI* CreateOwnControl(const QString& className, QWidget* parent);
