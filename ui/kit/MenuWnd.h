#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <memory>

class CControlUI;
class WindowImplBase;

// A pop-up menu built from a menu layout of the skin: nested "CMenuElementUI" widgets, each with
// a name and a text (a reference resolved when the menu is built); an element holding elements
// is a sub-menu. Choosing an item posts WM_MENUCLICK with a MenuCommand record to the owner.
class CMenuWnd {
 public:
  CMenuWnd();
  ~CMenuWnd();
  CMenuWnd(const CMenuWnd&) = delete;
  CMenuWnd& operator=(const CMenuWnd&) = delete;

  // Builds the menu of a skin file ("xml/option_menu.xml" or its ".ui"); false when unreadable.
  bool Init(WindowImplBase* owner, const QString& menuFile);

  bool HasItem(const QString& name) const { return Find(name) != nullptr; }
  void SetItemEnabled(const QString& name, bool enabled);
  void SetItemVisible(const QString& name, bool visible);
  // Shows or removes the check-mark icon on an item.
  void SetItemChecked(const QString& name, bool checked);
  bool IsItemEnabled(const QString& name) const;
  bool IsItemVisible(const QString& name) const;
  bool IsItemChecked(const QString& name) const;

  // Pops the menu up at the lower-left corner of the sender.
  void ShowAt(CControlUI* sender);
  void Close();
  QMenu* GetMenu() const { return mMenu.data(); }
  // Chooses an item as the user would (tests, keyboard handling).
  bool Choose(const QString& name);

 private:
  QAction* Find(const QString& name) const;
  // The menu is a child of its owner window, so it goes with the window even if this object
  // outlives it; the guarded pointer then reads null.
  QPointer<QMenu> mMenu;
  QPointer<WindowImplBase> mOwner;
};
