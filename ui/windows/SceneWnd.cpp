#include "ui/windows/SceneWnd.h"

#include "device/DspDevice.h"
#include "device/WindowMessages.h"
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/ListUI.h"

namespace {

constexpr int kHeaderHeight = 25;

QString NameOf(const tuning::SceneName& name) {
  const std::u16string_view text = tuning::SceneNameText(name);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& s) {
  return s.toUtf8().toStdString();
}

}  // namespace

CSceneWnd::CSceneWnd(EqualizerManager& eq, Mode mode, QWidget* parent) : CDialogBase(parent), mEq(eq), mMode(mode) {}

CSceneWnd::~CSceneWnd() {
  // Nothing the processor says later may reach a window that is gone.
  if (mEq.Link().SceneHwnd() == GetHWND()) mEq.Link().SetSceneHwnd(0);
}

void CSceneWnd::InitWindow() {
  CDialogBase::InitWindow();
  mList = FindControl<CListUI>(QStringLiteral("listview"));
  if (CControlUI* header = FindControl(QStringLiteral("list_header"))) {
    if (QWidget* w = header->GetWidget()) w->setFixedHeight(kHeaderHeight * GetZoom() / 100);
  }
}

void CSceneWnd::Fill() {
  static constexpr const char* kTitles[] = {"${load_scene}", "${save_as_scene}", "${delete_scene}"};
  static constexpr const char* kConfirm[] = {"${load}", "${save}", "${delete}"};
  const int m = static_cast<int>(mMode);
  SetTextOf(QStringLiteral("MessageTitle"), QString::fromLatin1(kTitles[m]));
  SetTextOf(QStringLiteral("confirm_btn"), QString::fromLatin1(kConfirm[m]));
  SetTextOf(QStringLiteral("cancel_btn"), QStringLiteral("${exit}"));
  FillList();
}

void CSceneWnd::FillList() {
  if (mList == nullptr) return;
  const int selected = mList->GetCurSel();
  mList->RemoveAll();
  for (int r = 0; r < kRows; ++r) {
    const QString name = NameOf(mEq.Model().sceneName[r]);
    // Numbers padded with a figure space so that the names line up under their header.
    const int row = mList->AddItem(QStringLiteral("listitem%1").arg(r),
                                   QStringLiteral("%1\u2002\u2002%2").arg(r + 1, 2, 10, QChar(0x2007)).arg(name));
    // Read aloud without the spaces that line the names up: "Scene 2, Night", "Scene 5, empty".
    if (name.isEmpty()) {
      mList->SetItemAccessibleText(row, QStringLiteral("${acc_scene_empty}"), {QString::number(r + 1)});
    } else {
      mList->SetItemAccessibleText(row, QStringLiteral("${acc_scene_row}"), {QString::number(r + 1), name});
    }
  }
  if (selected >= 0 && selected < kRows) mList->SelectItem(selected);
}

QWidget* CSceneWnd::FocusOnOpen() const {
  return mList != nullptr ? static_cast<QWidget*>(mList) : CDialogBase::FocusOnOpen();
}

QString CSceneWnd::RowText(int r) const {
  if (mList == nullptr || r < 0 || r >= mList->GetCount()) return {};
  return mList->item(r)->text();
}

void CSceneWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == QLatin1String(DUI_MSGTYPE_ITEMACTIVATE) && msg.pSender != nullptr && mList != nullptr &&
      msg.pSender == static_cast<CControlUI*>(mList)) {
    // A double click on a row is the row chosen and confirmed.
    const int r = static_cast<int>(msg.wParam);
    if (mList->GetItemName(r).startsWith(QLatin1String("listitem"))) {
      mList->SelectItem(r);
      Choose();
    }
    return;
  }
  CDialogBase::Notify(msg);
}

void CSceneWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName().toLower();
  if (name == QLatin1String("confirm_btn")) {
    DebugLogA("Click confirm_btn\n");
    Choose();
  } else if (name == QLatin1String("cancel_btn")) {
    DebugLogA("Click cancel_btn\n");
    Close(0);
  } else if (name == QLatin1String("closebtn")) {
    Close(0);
  }
}

void CSceneWnd::Choose() {
  const int r = mList != nullptr ? mList->GetCurSel() : -1;
  if (r < 0 || r >= kRows) return;
  switch (mMode) {
    case Mode::kLoad:
      DebugLogA("SENCE_LOAD id = %d\n", r);
      LoadScene(r + 1);
      break;
    case Mode::kSaveAs:
      DebugLogA("SENCE_SAVE id = %d\n", r);
      SaveScene(r + 1);
      break;
    case Mode::kDelete:
      DebugLogA("SENCE_DELETE id = %d\n", r);
      DeleteScene(r + 1);
      break;
  }
}

QString CSceneWnd::Format(const char* key, const QStringList& args) {
  return screen_text::Formatted(LanguageManager::Instance().Resolve(QString::fromLatin1(key)), args);
}

void CSceneWnd::Tell(const QString& text) {
  if (platform::Dialogs* d = mEq.GetDialogs()) d->ShowMsg(GetHWND(), "${tips}", Utf8(text), {"${confirm}", "", ""}, 1);
}

void CSceneWnd::LoadScene(int n) {
  DebugLogA("LoadSence\n");
  const QString name = NameOf(mEq.Model().sceneName[n - 1]);
  const QString text = name.isEmpty() ? Format("${load_scene_tips2}", {QString::number(n)})
                                      : Format("${load_scene_tips1}", {QString::number(n), name});
  platform::Dialogs* d = mEq.GetDialogs();
  if (d == nullptr || d->Ask(GetHWND(), "${tips}", Utf8(text.left(1024))) != 1) return;
  mEq.Link().SetSceneHwnd(GetHWND());
  mEq.StartSceneLoad(n, GetHWND());
}

void CSceneWnd::SaveScene(int n) {
  DebugLogA("SaveSence\n");
  tuning::SceneSet& set = mEq.Model();
  platform::Dialogs* d = mEq.GetDialogs();
  if (d == nullptr) return;
  const QString current = NameOf(set.sceneName[n - 1]);
  // An empty slot is taken without a question.
  if (!current.isEmpty() &&
      d->Ask(GetHWND(), "${tips}", Utf8(Format("${save_scene_overwrite}", {QString::number(n)}))) != 1)
    return;
  std::string entered = Utf8(current);
  if (d->ShowName(GetHWND(), entered) != 1) return;
  const QString typed = QString::fromStdString(entered);
  // A slot holds 8 units; a longer name is refused rather than cut behind the user's back.
  if (typed.size() > tuning::kSceneNameUnits) {
    Tell(QStringLiteral("${scene_name_too_long}"));
    return;
  }
  const tuning::SceneName stored = EqualizerManager::StoredSceneName(typed.toStdU16String());
  const QString name = NameOf(stored);
  // Nothing is sent for an empty name, and the slot keeps what it had.
  if (name.isEmpty()) return;
  for (int m = 1; m <= tuning::kSceneCount; ++m) {
    if (m == n || set.sceneName[m - 1] != stored) continue;
    Tell(Format("${same_name_tips}", {name, QString::number(m), NameOf(set.sceneName[m - 1])}));
    return;
  }
  mEq.Link().SetSceneHwnd(GetHWND());
  // The slot shows the name at once; the controller gives it back if the save does not happen.
  mEq.StartSceneSave(n, GetHWND(), stored);
  FillList();
}

void CSceneWnd::DeleteScene(int n) {
  DebugLogA("DeleteSence\n");
  mEq.Link().SetSceneHwnd(GetHWND());
  // The row is blank at once, before the processor answers (and named again if it refuses).
  mEq.StartSceneDelete(n, GetHWND());
  FillList();
}

void CSceneWnd::HandleMessage(platform::Message& msg, bool& handled) {
  switch (msg.id) {
    case device::WM_SHOW_LOADING:
      handled = true;
      ShowLoading(static_cast<int>(msg.wParam));
      break;
    case device::WM_HIDE_LOADING:
      handled = true;
      HideLoading();
      break;
    case device::WM_SCENE_VALUE:
      // The save was acknowledged.
      platform::PostMessage(GetHWND(), device::WM_HIDE_LOADING, 0, 0);
      Tell(QStringLiteral("${save_scene_ok}"));
      break;
    case device::WM_SCENE_DELETED:
      platform::PostMessage(GetHWND(), device::WM_HIDE_LOADING, 0, 0);
      break;
    default:
      break;
  }
}

void CSceneWnd::ShowLoading(int work) {
  // It says what runs, and Cancel stops it between two exchanges.
  mLoading.Show(this, QString::fromStdString(EqualizerManager::LoadingText(work)), [this] { mEq.CancelWork(); });
}

void CSceneWnd::HideLoading() {
  mLoading.Hide();
  // The work has ended: the rows show the names as it left them.
  FillList();
}

void CSceneWnd::OnClose() {
  mLoading.Hide();
  if (mEq.Link().SceneHwnd() == GetHWND()) mEq.Link().SetSceneHwnd(0);
}

int OpenSceneWnd(QWidget* parent, EqualizerManager& eq, FeatureWindows::SceneListMode mode) {
  CSceneWnd wnd(eq, mode);
  if (!wnd.CreateOver(parent, QStringLiteral("scenewnd"))) return -1;
  wnd.Fill();
  return wnd.ShowModal();
}
