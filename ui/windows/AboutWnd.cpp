/*
 * Writes the version texts into whichever of the named labels the layout has, and turns the
 * dialog's buttons into the result codes that ShowModal returns.
 */
#include "ui/windows/AboutWnd.h"

#include "ui/kit/LanguageManager.h"

// SetVersions only stores its values, so they show up at the next call of this; a label the layout
// lacks is skipped.
void CAboutWnd::Fill() {
  const LanguageManager& lan = LanguageManager::Instance();
  const QString model = QString::fromLatin1(kModelName);
  // The texts are built from resolved words, so they are final texts, not references.
  if (CControlUI* c = FindControl(QStringLiteral("fw_version"))) {
    // The two strings go in by one arg call, then the numbers take %3 and %4: main 1 and slave 5
    // end the text in "v1.5". Model -1 shows the bare name, without a version.
    c->SetText(mVersions.model == -1 ? model
                                     : QStringLiteral("%1 %2 v%3.%4")
                                           .arg(model, lan.Resolve(QStringLiteral("${version}")))
                                           .arg(mVersions.mainVersion)
                                           .arg(mVersions.slaveVersion));
  }
  if (CControlUI* c = FindControl(QStringLiteral("soft_version"))) {
    c->SetText(
        QStringLiteral("%1 %2").arg(lan.Resolve(QStringLiteral("${soft_version}")), QString::fromLatin1(kSoftVersion)));
  }
  if (CControlUI* c = FindControl(QStringLiteral("inner_fw_version"))) {
    c->SetVisible(true);
    c->SetText(mVersions.builtInFirmware ? QStringLiteral("%1 v%2.%3")
                                               .arg(lan.Resolve(QStringLiteral("${inner_fw_version}")))
                                               .arg(kInnerMainVersion)
                                               .arg(kInnerSlaveVersion)
                                         : lan.Resolve(QStringLiteral("${inner_fw_none}")));
  }
  if (CControlUI* c = FindControl(QStringLiteral("company_title"))) c->SetText(QStringLiteral("KORV DSP Audio"));
}

void CAboutWnd::OnClick(TNotifyUI& msg) {
  // Lowercased, so the names compared below must be written in lower case.
  const QString name = msg.pSender->GetName().toLower();
  if (name == QLatin1String("closebtn") || name == QLatin1String("confirm_btn") ||
      name == QLatin1String("cancel_btn") || name == QLatin1String("third_btn")) {
    // Confirm gives 1, the third button 2; closebtn and cancel give 0, the same as a window closed
    // some other way.
    Close(name == QLatin1String("confirm_btn") ? 1 : name == QLatin1String("third_btn") ? 2 : 0);
  }
}
