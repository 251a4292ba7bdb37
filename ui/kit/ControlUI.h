#pragma once

#include <QString>
#include <QStringList>

#include "ui/kit/KitTypes.h"

class QFocusEvent;
class QWidget;
class WindowImplBase;

// What every kit control has, whatever Qt widget draws it: a name (the widget's object name),
// user data (the "userData" property of the layout), a text kept exactly as written and shown
// resolved against the current language, a tool tip and an accessible name kept the same way,
// and the visible / enabled / selected state.
// The control is the widget itself: a kit class derives from a Qt widget and from CControlUI.
//
// Notifications come only from what the user did. Every setter is silent unless its notify
// flag asks for the notification the user's action would have raised.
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

  // The text as written, for example "${tips}". A text put on the widget through Qt's own
  // setter counts as written too.
  QString GetText() const;
  void SetText(const QString& text);
  // The tool tip as written; resolved like the text.
  QString GetToolTip() const;
  void SetToolTip(const QString& text);
  // The accessible name as written: a reference whose language text may hold %1, %2 ... for
  // the arguments (for example "${acc_band_gain}" with {"5"} gives "Band 5 gain").
  QString GetAccessibleText() const { return mAccText; }
  QStringList GetAccessibleArgs() const { return mAccArgs; }
  void SetAccessibleText(const QString& text, const QStringList& args = {});
  // Shows the stored texts again, resolved in the current language.
  virtual void ReapplyText();
  // Takes the widget's present text, tool tip and the layout's "accName" / "accArgs" properties
  // as the written ones (after a layout set them directly).
  virtual void AdoptWidgetText();

  bool IsVisible() const;
  void SetVisible(bool visible);
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  virtual bool IsSelected() const { return false; }
  // The program's choice of state; raises "selectchanged" only when notify is set.
  virtual void Selected(bool /*selected*/, bool /*notify*/ = false) {}
  // Acts as the user's click would (notifications included), for the places where the program
  // deliberately stands in for the user. False when the control is hidden or disabled.
  virtual bool Activate() { return false; }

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
  void KeepWrittenText(const QString& text);

  // Focus changes as the dispatch wants them: nothing while the focus only visits a pop-up menu
  // or another window and comes back; nothing again once the window committed the control.
  void HandleFocusIn(QFocusEvent* e);
  void HandleFocusOut(QFocusEvent* e);

  // Counts the user's input events being handled by the widget, so that value changes inside
  // them are told apart from the program's.
  class UserInput {
   public:
    explicit UserInput(CControlUI* c) : mControl(c) { ++mControl->mUserDepth; }
    ~UserInput() { --mControl->mUserDepth; }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

   private:
    CControlUI* mControl;
  };
  bool InUserInput() const { return mUserDepth > 0; }

 private:
  friend class WindowImplBase;
  // The window raised "killfocus" itself (before closing); the widget's own focus loss is quiet.
  void MarkFocusCommitted() { mFocusCommitted = true; }

  QWidget* mWidget;
  QString mText;
  QString mShown;  // what ShowText last put on the widget
  QString mToolTip;
  QString mShownToolTip;
  QString mAccText;
  QStringList mAccArgs;
  int mUserDepth = 0;
  bool mFocusCommitted = false;
};

// Leading decimal digits of a text after optional blanks and a sign; 0 when there are none.
int LeadingInt(const QString& text);
