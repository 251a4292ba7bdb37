// Undo, redo and A/B. Every gesture of the user is recorded as the live settings before and
// after it (EditHistory); taking one back puts the settings in place, renders every panel and
// sends what differs, each setting once. The two A/B slots hold whole settings; switching sends
// only the differences.
#include <QTimer>
#include <algorithm>

#include "device/DspDevice.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ControlUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/WindowImplBase.h"

namespace {

// The settings of next with the view state (current channel, shown curves) of now: undo and A/B
// change what the processor holds, not what the user looks at.
tuning::TuningProfile WithViewOf(const tuning::TuningProfile& next, const tuning::TuningProfile& now) {
  tuning::TuningProfile p = next;
  p.currChannel = now.currChannel;
  p.showChEqualizer = now.showChEqualizer;
  p.model = now.model;
  p.mainVersion = now.mainVersion;
  p.slaveVersion = now.slaveVersion;
  return p;
}

}  // namespace

EqualizerManager::GestureScope::GestureScope(EqualizerManager& eq, std::string key, const CControlUI* control,
                                             bool continues, bool ends, const char* nameKey)
    : mEq(eq),
      mOuter(eq.mGestureDepth++ == 0),
      mKey(std::move(key)),
      mContinues(continues),
      mEnds(ends),
      mGeneration(eq.mHistoryGeneration) {
  if (!mOuter) return;
  mName = eq.GestureName(control, nameKey);
  mBefore = eq.Model().live;
}

EqualizerManager::GestureScope::~GestureScope() {
  --mEq.mGestureDepth;
  if (mOuter) mEq.RecordGesture(mKey, mName, mBefore, mGeneration, mContinues, mEnds);
}

bool EqualizerManager::GestureContinues(const QString& type) {
  return type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_MOVE) || type == QLatin1String(DUI_MSGTYPE_VALUECHANGED) ||
         type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP) || type == QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN);
}

bool EqualizerManager::GestureEnds(const QString& type) {
  return type != QLatin1String(DUI_MSGTYPE_VALUECHANGED_MOVE) && type != QLatin1String(DUI_MSGTYPE_VALUECHANGED_UP) &&
         type != QLatin1String(DUI_MSGTYPE_VALUECHANGED_DOWN);
}

std::string EqualizerManager::GestureName(const CControlUI* control, const char* nameKey) const {
  LanguageManager& lan = LanguageManager::Instance();
  QString name;
  if (control == nullptr && nameKey != nullptr) name = lan.Resolve(QString::fromLatin1(nameKey));
  if (control != nullptr && !control->GetAccessibleText().isEmpty()) {
    name = lan.Resolve(control->GetAccessibleText());
    const QStringList args = control->GetAccessibleArgs();
    for (const QString& a : args) name = name.arg(a);
  }
  if (name.isEmpty()) name = lan.Resolve(QStringLiteral("${undo_edit}"));
  return name.toStdString();
}

void EqualizerManager::RecordGesture(const std::string& key, const std::string& name,
                                     const tuning::TuningProfile& before, uint64_t generation, bool continues,
                                     bool ends) {
  // A read-out, a scene or a file replaced the settings meanwhile: that is no edit.
  if (generation != mHistoryGeneration) return;
  mHistory.Record(key, name, before, Model().live, continues, ends);
  // An edit made while a slot is shown changes that slot.
  if (mSlot >= 0 && !(before == Model().live)) mSlots[mSlot] = Model().live;
  RenderUndoState();
}

void EqualizerManager::ClearHistory() {
  const size_t gone = mHistory.Clear();
  ++mHistoryGeneration;
  if (gone > 0) DebugLogA("undo history cleared: %zu steps gone\n", gone);
  RenderUndoState();
}

bool EqualizerManager::SendChanges(const tuning::TuningProfile& from, const tuning::TuningProfile& to) {
  bool ok = true;
  mSend.Changes(from, to, ok);
  // Without a processor nothing is sent and nothing failed.
  return ok || !mConn.Connected();
}

void EqualizerManager::ShowSettings(const tuning::TuningProfile& next) {
  Model().live = WithViewOf(next, Model().live);
  if (Model().live.linkMode == 1) {
    tuning::ComputeLinkOutputs(Model().live);
  } else {
    Model().live.linkOutputs.fill(-1);
  }
  RenderAll();
}

bool EqualizerManager::PutSettings(const tuning::TuningProfile& next) {
  const tuning::TuningProfile now = Model().live;
  ShowSettings(next);
  return SendChanges(now, Model().live);
}

void EqualizerManager::Undo() {
  TakeHistoryStep(StepKind::kUndo);
}

void EqualizerManager::Redo() {
  TakeHistoryStep(StepKind::kRedo);
}

void EqualizerManager::TakeHistoryStep(StepKind kind) {
  const bool undo = kind == StepKind::kUndo;
  tuning::TuningProfile restore, left;
  if (!(undo ? mHistory.Undo(restore, left) : mHistory.Redo(restore, left))) return;
  DebugLogA("%s %s\n", undo ? "undo" : "redo", (undo ? mHistory.RedoName() : mHistory.UndoName()).c_str());
  PutStep(kind, restore, left, mSlot);
}

void EqualizerManager::PutStep(StepKind kind, const tuning::TuningProfile& next, const tuning::TuningProfile& left,
                               int slotAfter) {
  StepSends w;
  w.kind = kind;
  w.failuresBefore = mLink.QueuedFailures();
  w.slotBefore = mSlot;
  w.left = left;
  const bool sent = PutSettings(next);
  if (kind == StepKind::kSwitch) {
    // The switch is a step of its own: undo takes it back like any edit.
    mSlot = slotAfter;
    const uint64_t changes = mHistory.Changes();
    mHistory.Record("ab switch", LanguageManager::Instance().Resolve(QStringLiteral("${ab_switch}")).toStdString(),
                    left, Model().live, false, true);
    // Two slots alike make no step: there is nothing of the switch to withdraw then.
    w.recorded = mHistory.Changes() != changes;
  } else if (mSlot >= 0) {
    mSlots[mSlot] = Model().live;
  }
  w.slotAfter = mSlot;
  w.reached = Model().live;
  w.chainFrom = left;
  w.generation = mHistoryGeneration;
  w.historyChanges = mHistory.Changes();
  // Without a processor nothing was sent; without a window nothing can wait for the queue.
  if (!mConn.Connected() || mWindow == nullptr) {
    mStepSends.reset();
    RenderUndoState();
    return;
  }
  const bool waiting = mStepSends.has_value();
  if (waiting) {
    // A step taken while the one before is still watched answers for both sends.
    w.failuresBefore = std::min(w.failuresBefore, mStepSends->failuresBefore);
    w.chainFrom = mStepSends->chainFrom;
  }
  mStepSends.reset();
  if (!sent) {
    DebugLogA("a command of a step could not be queued\n");
    StepSendFailed(w);
    return;
  }
  mStepSends = std::move(w);
  RenderUndoState();
  if (!waiting) QTimer::singleShot(5, mWindow, [this] { CheckStepSends(); });
}

void EqualizerManager::CheckStepSends() {
  if (!mStepSends) return;
  // The queue still sends: look again shortly. A link that closed meanwhile throws the rest away,
  // which counts as failed too.
  if (mLink.IsDeviceOpen() && !mLink.WaitForQueueIdle(std::chrono::milliseconds(0))) {
    QTimer::singleShot(5, mWindow, [this] { CheckStepSends(); });
    return;
  }
  const StepSends w = std::move(*mStepSends);
  mStepSends.reset();
  if (mLink.QueuedFailures() == w.failuresBefore) return;
  DebugLogA("the commands of a step did not all reach the processor\n");
  StepSendFailed(w);
}

void EqualizerManager::StepSendFailed(const StepSends& w) {
  // Put the step back only while the history is as that step left it; otherwise what is shown
  // now stays, and the processor is sent it for every setting the steps touched.
  const bool asLeft = w.generation == mHistoryGeneration && w.historyChanges == mHistory.Changes();
  if (asLeft) {
    switch (w.kind) {
      case StepKind::kUndo:
        mHistory.PutBackUndo();
        break;
      case StepKind::kRedo:
        mHistory.PutBackRedo();
        break;
      case StepKind::kSwitch:
        if (w.recorded) mHistory.Withdraw();
        if (mSlot == w.slotAfter) mSlot = w.slotBefore;
        break;
    }
    ShowSettings(w.left);
    if (w.kind != StepKind::kSwitch && mSlot >= 0) mSlots[mSlot] = Model().live;
  }
  // What took effect is taken back, so that the processor holds what the screen shows as far as
  // it takes commands at all, and taking the step once more sends all of it again.
  if (mConn.Connected() && mLink.IsDeviceOpen()) {
    const tuning::TuningProfile shown = Model().live;
    SendChanges(w.reached, shown);
    SendChanges(w.chainFrom, shown);
  }
  RenderUndoState();
  if (!asLeft) {
    TellUser("${step_send_failed}");
  } else {
    TellUser(w.kind == StepKind::kSwitch ? "${ab_send_failed}" : "${undo_send_failed}");
  }
}

void EqualizerManager::StoreSlot(int slot) {
  if (slot < 0 || slot > 1) return;
  mSlots[slot] = Model().live;
  mSlot = slot;
  DebugLogA("A/B: the live settings stored as %c\n", slot == 0 ? 'A' : 'B');
  RenderUndoState();
}

void EqualizerManager::SwitchSlot() {
  if (!mSlots[0] || !mSlots[1]) return;
  const int next = mSlot == 0 ? 1 : 0;
  DebugLogA("A/B: switching to %c\n", next == 0 ? 'A' : 'B');
  mHistory.EndGesture();
  const tuning::TuningProfile before = Model().live;
  PutStep(StepKind::kSwitch, *mSlots[next], before, next);
}

void EqualizerManager::RenderUndoState() {
  LanguageManager& lan = LanguageManager::Instance();
  const auto show = [&](CButtonUI* b, bool can, const char* key, const std::string& name) {
    if (b == nullptr) return;
    b->SetEnabled(can);
    b->SetToolTip(can ? lan.Resolve(QString::fromLatin1(key)).arg(QString::fromStdString(name)) : QString());
  };
  show(mC.undo, mHistory.CanUndo(), "${undo_tip}", mHistory.UndoName());
  show(mC.redo, mHistory.CanRedo(), "${redo_tip}", mHistory.RedoName());
  const auto slot = [&](CButtonUI* b, int k) {
    if (b != nullptr && b->IsSelected() != (mSlot == k)) b->Selected(mSlot == k);
  };
  slot(mC.slotA, 0);
  slot(mC.slotB, 1);
  if (mC.abSwitch != nullptr) mC.abSwitch->SetEnabled(mSlots[0].has_value() && mSlots[1].has_value());
}
