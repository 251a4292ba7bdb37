#pragma once

#include <QString>

#include "ui/kit/KitTypes.h"

class QWidget;
class WindowImplBase;

// What every kit control has, whatever Qt widget draws it: a name (the widget's object name),
// user data (the "userData" property of the layout), a text kept exactly as written and shown
// resolved against the current language, and the visible / enabled / selected state.
// The control is the widget itself: a kit class derives from a Qt widget and from CControlUI.
class CControlUI {
 public:
  explicit CControlUI(QWidget* self);
  virtual ~CControlUI() = default;
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  QWidget* GetWidget() const { return mWidget; }
  QString GetName() const;
  void SetName(const QString& name);

  QString GetUserData() const;
  void SetUserData(const QString& data);
  // The user data's leading decimal digits as a number (after blanks and a sign); 0 when none.
  int GetUserDataInt() const;

  // The text as written, for example "${tips}".
  QString GetText() const { return mText; }
  void SetText(const QString& text);
  // Shows the stored text again, resolved in the current language.
  virtual void ReapplyText();
  // Takes the widget's present text as the written one (after a layout set it directly).
  virtual void AdoptWidgetText();

  bool IsVisible() const;
  void SetVisible(bool visible);
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  virtual bool IsSelected() const { return false; }
  virtual void Selected(bool /*selected*/, bool /*notify*/ = true) {}

  // The window the control lives in, or null while it has none.
  WindowImplBase* GetManager() const;
  void Notify(const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

  // The control behind a widget, or null when the widget is no kit control.
  static CControlUI* FromWidget(QWidget* widget);

 protected:
  // Puts the resolved text on the widget; controls without a text ignore it.
  virtual void ShowText(const QString& /*resolved*/) {}
  virtual QString WidgetText() const { return {}; }
  // Records a text the user put on the widget, without showing it again.
  void KeepWrittenText(const QString& text) { mText = text; }

 private:
  QWidget* mWidget;
  QString mText;
};

// Leading decimal digits of a text after optional blanks and a sign; 0 when there are none.
int LeadingInt(const QString& text);
