/*
 * Supplies the accessibility objects Qt hands to screen readers for kit buttons and combo boxes.
 * KitFactory looks at the object's real class and wraps it in the matching adapter, which reads
 * the live widget at each query and stores no state of its own. Actions requested by a reader go
 * back through the widget's click or showPopup. InstallKitAccessibility registers the factory with
 * Qt.
 */
#include "ui/kit/KitAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <mutex>

#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"

namespace {

QString WithoutMnemonic(QString text) {
  // "&&" is a literal ampersand; a single one only marks the shortcut letter.
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(u'&');
  // The placeholder kept literal ampersands out of the removal above: "Save && E&xit" becomes
  // "Save & Exit".
  text.replace(QLatin1String("\x01"), QLatin1String("&"));
  return text;
}

class ButtonAccessible : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(CButtonUI* b) : QAccessibleWidget(b, QAccessible::Button) {}

  QAccessible::Role role() const override {
    switch (Button()->GetButtonRole()) {
      case ButtonRole::kRadio:
        return QAccessible::RadioButton;
      case ButtonRole::kCheck:
        return QAccessible::CheckBox;
      case ButtonRole::kPush:
      case ButtonRole::kToggle:
        // A toggle button shares the plain button role; its checkable and pressed state tell it
        // apart from a push button.
        break;
    }
    return QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const CButtonUI* b = Button();
    const ButtonRole r = b->GetButtonRole();
    const bool selected = b->IsSelected();
    s.checkable = r != ButtonRole::kPush;
    s.checked = r != ButtonRole::kPush && selected;
    // A toggle button is announced as pressed while it stays down.
    s.pressed = b->isDown() || (r == ButtonRole::kToggle && selected);
    s.defaultButton = b->isDefault();
    return s;
  }

  // The name falls back in steps: the accessible name, then the caption without its shortcut mark,
  // then the tool tip, which is what names a button without a caption.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      if (!name.isEmpty()) return name;
      const QString shown = WithoutMnemonic(Button()->text());
      return !shown.isEmpty() ? shown : widget()->toolTip();
    }
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) {
      // Only the one action that fits the role is offered, and none of the two while the button is
      // disabled.
      names << (Button()->GetButtonRole() == ButtonRole::kPush ? pressAction() : toggleAction());
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    // Either action name leads to the same click, whichever one actionNames offered for this role.
    if (action == pressAction() || action == toggleAction()) {
      if (widget()->isEnabled()) Button()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the constructor accepts nothing but a CButtonUI.
  CButtonUI* Button() const { return static_cast<CButtonUI*>(widget()); }
};

class ComboAccessible : public QAccessibleWidget {
 public:
  explicit ComboAccessible(CComboUI* c) : QAccessibleWidget(c, QAccessible::ComboBox) {}

  // The current item is reported as the value and kept out of the name, so a change of selection
  // does not rename the control.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Combo()->currentText();
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return !name.isEmpty() ? name : widget()->toolTip();
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Combo()->view()->isVisible();
    s.hasPopup = true;
    return s;
  }

  // The item list, as the drop-down shows it.
  int childCount() const override { return 1; }
  // The single child is the drop-down's view; indexOfChild must agree with this numbering,
  // answering 0 for that view and -1 for anything else, null included.
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << showMenuAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction()) {
      // Opens the list through CComboUI's own override, as the class replaces showPopup.
      if (widget()->isEnabled()) Combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  CComboUI* Combo() const { return static_cast<CComboUI*>(widget()); }
};

QAccessibleInterface* KitFactory(const QString& /*className*/, QObject* object) {
  // Asked for each class from the most derived up; answer once, for the object itself.
  if (auto* b = qobject_cast<CButtonUI*>(object)) return new ButtonAccessible(b);
  if (auto* c = qobject_cast<CComboUI*>(object)) return new ComboAccessible(c);
  // Null tells Qt that this factory has no answer, so other widgets keep their usual accessibility
  // object.
  return nullptr;
}

}  // namespace

void InstallKitAccessibility() {
  static std::once_flag once;
  // Repeated calls, even from several threads, register the factory a single time.
  std::call_once(once, [] { QAccessible::installFactory(&KitFactory); });
}
