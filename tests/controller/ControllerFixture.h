#pragma once

// The main window against the in-process virtual processor, offscreen, with every frame the
// host wrote recorded.
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "FakeTransport.h"
#include "QtWait.h"
#include "WindowsFixture.h"
#include "app/SimHotPlugMonitor.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/Clock.h"
#include "sim/VirtualProcessor.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/LanguageManager.h"
#include "ui/windows/MainWnd.h"

using State = EqualizerManager::ConnectState;

struct Frame {
  uint8_t group, sub, op;
  std::vector<uint8_t> data;
};

class ControllerTest : public SkinTest {
 protected:
  ControllerTest() : vp(std::make_shared<sim::VirtualProcessor>()) {
    vp->SetReportObserver([this](bool fromHost, const uint8_t* r, size_t n) {
      if (!fromHost || n < 8 || r[1] != 0xAA || r[2] != 0x55) return;
      const size_t len = r[3];
      if (len < 3 || 4 + len > n) return;
      Frame f{r[4], r[5], r[6], std::vector<uint8_t>(r + 7, r + 4 + len)};
      std::function<void(const Frame&)> hook;
      {
        std::lock_guard lock(mutex);
        sent.push_back(f);
        if (silenceAfter > 0 && --silenceAfter == 0) vp->DropNextReplies(100000);
        if (dropAfter > 0 && --dropAfter == 0) vp->DropNextReplies(dropCount);
        hook = onSent;
      }
      // Before the processor answers: the place to arm a fault for this command.
      if (hook) hook(f);
    });
  }
  ~ControllerTest() override {
    w.reset();
    vp->SetReportObserver(nullptr);
  }

  // The main window as the tool starts it; connected unless told otherwise.
  void Start(bool expectConnected = true) {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    o.device = "sim";
    o.backend = [p = vp] { return MakeSimBackend(p); };
    w = std::make_unique<CMainWnd>(o);
    attempts = 0;  // a new window counts its connection attempts from none
    ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    w->ShowWindow(true);
    WaitAttemptEnded();
    if (expectConnected) {
      ASSERT_EQ(Eq().State(), State::kConnected);
    }
  }
  void WaitAttemptEnded() {
    const int before = attempts;
    WAIT_TRUE(Eq().AttemptsEnded() > before && !Eq().ReadOutRunning() && QApplication::activeModalWidget() == nullptr,
              10000);
    attempts = Eq().AttemptsEnded();
  }
  EqualizerManager& Eq() { return w->Controller(); }
  tuning::TuningProfile& Live() { return Eq().Model().live; }
  template <typename T = CControlUI>
  T* C(const QString& name) {
    T* c = w->FindControl<T>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
  }
  std::string Text(const QString& name) { return C(name)->GetText().toStdString(); }
  template <typename R>
  void Reply(uint32_t id, uintptr_t code, std::unique_ptr<R> rec) {
    platform::Message m;
    m.id = id;
    m.wParam = code;
    m.record = std::move(rec);
    Eq().OnDeviceMessage(m);
  }
  std::vector<Frame> Sent() {
    std::lock_guard lock(mutex);
    return sent;
  }
  void ClearSent() {
    std::lock_guard lock(mutex);
    sent.clear();
  }
  // Every queued command has reached the processor.
  void Settle() { ASSERT_TRUE(Eq().Link().WaitForQueueIdle(std::chrono::milliseconds(5000))); }
  // Forgets what was sent so far, once it has reached the processor.
  void Clear() {
    Settle();
    ClearSent();
  }
  // The settings commands the host sent, in order (queries and the rest left out).
  std::vector<Frame> Sets() {
    Settle();
    std::vector<Frame> out;
    for (const Frame& f : Sent())
      if (f.group == device::CMD_DSP && f.op == device::OP_SET) out.push_back(f);
    return out;
  }
  std::vector<Frame> Sets(uint8_t sub) {
    std::vector<Frame> out;
    for (const Frame& f : Sets())
      if (f.sub == sub) out.push_back(f);
    return out;
  }
  // What the main window shows of the settings: every field and slider of the strips, the band
  // rows, the crossover, the master and the bypass button (to compare before and after).
  std::vector<std::string> ScreenTexts() {
    std::vector<std::string> out;
    const auto add = [&](const QString& name) {
      CControlUI* c = w->FindControl(name);
      if (c == nullptr) return;
      out.push_back(name.toStdString() + "=" + c->GetText().toStdString());
      if (auto* slider = dynamic_cast<CSliderUI*>(c)) out.back() += "@" + std::to_string(slider->GetValue());
      if (auto* option = dynamic_cast<COptionUI*>(c)) out.back() += option->IsSelected() ? "+" : "-";
    };
    for (int ch = 0; ch < 8; ++ch)
      for (const char* f : {"edit_ch_volume_%d", "slider_ch_volume_%d", "edit_ch_delay_%d", "slider_ch_delay_%d",
                            "ch_mute_%d", "ch_phase_%d", "option_ch_in1_%d", "option_ch_in2_%d"})
        add(QString::asprintf(f, ch));
    for (int b = 0; b < 31; ++b)
      for (const char* f : {"eq_freq_%d", "eq_q_%d", "eq_gain_%d", "eq_slider_%d", "pt_enable_%d"})
        add(QString::asprintf(f, b));
    for (const char* n : {"hp_freq", "lp_freq", "edit_main_volume", "slider_main_volume", "btn_bypass",
                          "btn_link_output", "btn_lock_output"})
      add(QString::fromLatin1(n));
    return out;
  }
  // The message of an operation the processor refused with acknowledgement code.
  static std::string RefusedText(int code) {
    return screen_text::Formatted(LanguageManager::Instance().Resolve(QStringLiteral("${operation_refused}")),
                                  {QString::number(code)})
        .toStdString();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& c : dialogs.shown) t.push_back(c.text);
    return t;
  }

  platform::ScopedClockScale fast{0.01};
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::shared_ptr<sim::VirtualProcessor> vp;
  std::unique_ptr<CMainWnd> w;
  std::mutex mutex;
  std::vector<Frame> sent;
  int silenceAfter = 0;
  int dropAfter = 0;  // drops dropCount replies after that many frames written
  int dropCount = 0;
  int attempts = 0;
  // Sees every frame the host writes, on the writing thread (set it under the mutex, or before
  // the writes it should see).
  std::function<void(const Frame&)> onSent;
};
