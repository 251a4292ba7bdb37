#pragma once

#include <optional>

#include "eqfit/Fit.h"
#include "ui/windows/DialogBase.h"

class EqualizerManager;
class CEditUI;
class CLabelUI;
class CCheckBoxUI;

// The EQ of the current output fitted to its measurement and target: the fitting range, the
// number of bands and the largest boost, the error before and after the fit. The fit runs when
// the window opens and again on "Fit"; a value changed since the last fit greys Apply until the
// next one. Apply changes the output's bands as one edit; Cancel changes nothing.
class CFitEqWnd : public CDialogBase {
  Q_OBJECT
 public:
  explicit CFitEqWnd(EqualizerManager& eq, QWidget* parent = nullptr);

  // Reads the fields and fits; false (the reason shown) when a value cannot be taken.
  bool RunFit();
  // Applies the last fit and closes with 1; false when there is no current fit.
  bool Apply();
  const std::optional<eqfit::FitResult>& Result() const { return mFit; }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_FIT_EQ"); }
  QString GetWindowClassName() const override { return QStringLiteral("FitEqWnd"); }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;

 private:
  // A value changed: the fit shown no longer belongs to the fields.
  void MarkStale();
  bool Parametric() const;

  EqualizerManager& mEq;
  int mBandCount = tuning::kMaxBands;
  CEditUI* mLo = nullptr;
  CEditUI* mHi = nullptr;
  CEditUI* mBands = nullptr;
  CEditUI* mBoost = nullptr;
  CCheckBoxUI* mParametric = nullptr;
  CLabelUI* mResult = nullptr;
  std::optional<eqfit::FitResult> mFit;
  eqfit::FitMode mMode = eqfit::FitMode::kParametric;
};

// Runs the window modally over parent for the current output; without a measurement of that
// output it says so instead. Returns the window's result (1 applied, 0 not, -1 no window).
int OpenFitEqWnd(QWidget* parent, EqualizerManager& eq);
