#pragma once

#include "firmware/BuiltInImages.h"
#include "ui/windows/DialogBase.h"

// The versions the About window shows: the processor's model (-1 while none is known) and firmware.
struct AboutVersions {
  int model = -1;
  int mainVersion = 0;
  int slaveVersion = 0;
  // Whether this build carries firmware images (a build without them has nothing to name).
  bool builtInFirmware = firmware::BuiltInImages::Present();
};

// The About window: model and firmware, the software version and the built-in firmware version.
class CAboutWnd : public CDialogBase {
  Q_OBJECT
 public:
  static constexpr const char* kModelName = "VKM 68";
  static constexpr const char* kSoftVersion = "v6.7.14";
  static constexpr int kInnerMainVersion = firmware::BuiltInImages::kMainVersion;
  static constexpr int kInnerSlaveVersion = firmware::BuiltInImages::kSlaveVersion;

  using CDialogBase::CDialogBase;
  void SetVersions(const AboutVersions& v) { mVersions = v; }
  // Fills the version texts (after Create, and again on a language change).
  void Fill();

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_ABOUT"); }
  QString GetWindowClassName() const override { return QStringLiteral("AboutWnd"); }
  void OnClick(TNotifyUI& msg) override;

 private:
  AboutVersions mVersions;
};
