#pragma once

#include <QPushButton>

#include "ui/kit/ControlUI.h"

// What a button is to a screen reader. The selected state is the kit's own and says nothing of
// this: a push button keeps one too (the connect button while connected) without being announced
// as checked.
enum class ButtonRole {
  kPush,    // acts once per press
  kToggle,  // stays down: announced with its pressed state
  kRadio,   // one of a set of choices: announced with its checked state
  kCheck,   // an independent on/off choice
};

// A push button; a click raises "click". It keeps a selected (checked) state that only the
// program sets: a speaker icon in focus, the connect button while connected.
// Its role for screen readers comes from the layout property "accRole" ("push", "toggle",
// "radio", "check"); without one a button is a push button.
class CButtonUI : public QPushButton, public CControlUI {
  Q_OBJECT
 public:
  explicit CButtonUI(QWidget* parent = nullptr);

  ButtonRole GetButtonRole() const;
  void SetButtonRole(ButtonRole role);

  bool IsSelected() const override { return isChecked(); }
  void Selected(bool selected, bool notify = false) override;
  bool Activate() override;

 protected:
  // The role when the layout names none.
  virtual ButtonRole DefaultRole() const { return ButtonRole::kPush; }
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // A click leaves the state alone.
  void nextCheckState() override {}
  void ShowText(const QString& resolved) override { QPushButton::setText(resolved); }
  QString WidgetText() const override { return QPushButton::text(); }
  // Sets the state without a notification.
  void SetCheckedQuietly(bool selected);
};
