#pragma once

#include <string>
#include <vector>

#include "tuning/ProfileDiff.h"
#include "ui/windows/DialogBase.h"

class EqualizerManager;
class WindowImplBase;

// The differences between the live settings and a profile file, one line each as the command
// line's diff gives them ("CH3 band 7 gain: -2.5 dB -> 0.0 dB": live, then file).
class CCompareWnd : public CDialogBase {
  Q_OBJECT
 public:
  CCompareWnd(const std::string& path, std::vector<tuning::Difference> diffs, QWidget* parent = nullptr);
  QStringList Lines() const;

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_COMPARE"); }
  QString GetWindowClassName() const override { return QStringLiteral("CompareWnd"); }
  void InitWindow() override;

 private:
  std::string mPath;
  std::vector<tuning::Difference> mDiffs;
};

// The differences of the live settings from a file: the file is chosen (path empty) or given,
// read (a whole-device file with its live settings), compared, the outputs that differ are marked
// on the main window, and the list is shown. Returns the number of differences, -1 when no file
// was chosen or it could not be read (the reader has said why).
int OpenCompareWnd(WindowImplBase* parent, EqualizerManager& eq, const std::string& path = {});
