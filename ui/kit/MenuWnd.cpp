/*
 * Turns a menu layout into a live QMenu and reports choices to the owner window. Init parses the
 * XML into a MenuNode tree first and only then builds menus and actions from it, each carrying its
 * layout name as object name. The item methods look actions up by that name through Find, and do
 * nothing or answer false when there is no match. A chosen item travels from the triggered signal
 * to the owner as a posted message.
 */
#include "ui/kit/MenuWnd.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QXmlStreamReader>
#include <vector>

#include "platform/MessagePost.h"
#include "ui/kit/ControlUI.h"
#include "ui/kit/KitTypes.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SkinResources.h"
#include "ui/kit/WindowImplBase.h"

namespace {

struct MenuNode {
  QString name;
  QString text;
  std::vector<MenuNode> children;
};

// Reads the element at the reader (a "widget" start) with its nested elements.
void ReadNode(QXmlStreamReader& r, MenuNode& node) {
  node.name = r.attributes().value(QLatin1String("name")).toString();
  // Returns false at this element's own end tag, so each call consumes exactly one element and the
  // caller's loop goes on with the next sibling.
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("widget")) {
      node.children.emplace_back();
      ReadNode(r, node.children.back());
    } else if (r.name() == QLatin1String("property") &&
               r.attributes().value(QLatin1String("name")) == QLatin1String("text")) {
      if (r.readNextStartElement()) {
        node.text = r.readElementText();
        // readElementText stops at the end of the inner element; this moves on to the end of the
        // property, where the outer loop expects to be.
        r.skipCurrentElement();
      }
    } else {
      r.skipCurrentElement();
    }
  }
}

}  // namespace

CMenuWnd::CMenuWnd() = default;
CMenuWnd::~CMenuWnd() {
  delete mMenu.data();
}

bool CMenuWnd::Init(WindowImplBase* owner, const QString& menuFile) {
  mOwner = owner;
  QString file = menuFile;
  QFile f(SkinResources::Instance().PathOf(file));
  if (!f.exists()) {
    file = menuFile.left(menuFile.lastIndexOf(u'.')) + QStringLiteral(".ui");
    f.setFileName(SkinResources::Instance().PathOf(file));
  }
  if (!f.open(QIODevice::ReadOnly)) return false;
  QXmlStreamReader r(&f);
  MenuNode root;
  bool found = false;
  while (!found && r.readNextStartElement()) {
    if (r.name() == QLatin1String("ui")) continue;
    if (r.name() == QLatin1String("widget")) {
      ReadNode(r, root);
      found = true;
    } else {
      r.skipCurrentElement();
    }
  }
  if (!found || r.hasError()) return false;

  // Reached only after a successful parse, so a failed load leaves the earlier menu in place.
  delete mMenu.data();
  mMenu = new QMenu(owner);
  mMenu->setObjectName(root.name);
  const LanguageManager& lan = LanguageManager::Instance();
  auto build = [&](auto& self, QMenu* menu, const MenuNode& node) -> void {
    for (const MenuNode& child : node.children) {
      if (!child.children.empty()) {
        QMenu* sub = menu->addMenu(lan.Resolve(child.text));
        sub->setObjectName(child.name);
        // Find searches actions, so the sub-menu's action needs the name too for it to be enabled
        // or hidden by name.
        sub->menuAction()->setObjectName(child.name);
        self(self, sub, child);
      } else {
        QAction* a = menu->addAction(lan.Resolve(child.text));
        a->setObjectName(child.name);
        a->setData(child.text);
        // The connection ends with the menu, which the destructor deletes, so the captured this is
        // not used after the object is gone.
        QObject::connect(a, &QAction::triggered, menu, [this, a] {
          if (mOwner == nullptr) return;
          auto record = std::make_unique<MenuCommand>();
          record->szName = a->objectName().toStdString();
          record->szText = a->text().toStdString();
          platform::PostMessage(mOwner->GetHWND(), WM_MENUCLICK, 0, 0, std::move(record));
        });
      }
    }
  };
  build(build, mMenu.data(), root);
  return true;
}

QAction* CMenuWnd::Find(const QString& name) const {
  if (!mMenu) return nullptr;
  for (QAction* a : mMenu->findChildren<QAction*>()) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}

void CMenuWnd::SetItemEnabled(const QString& name, bool enabled) {
  if (QAction* a = Find(name)) a->setEnabled(enabled);
}

void CMenuWnd::SetItemVisible(const QString& name, bool visible) {
  if (QAction* a = Find(name)) a->setVisible(visible);
}

void CMenuWnd::SetItemChecked(const QString& name, bool checked) {
  QAction* a = Find(name);
  if (a == nullptr) return;
  // The mark is an icon plus a property, not Qt's checkable state, so triggering the item does not
  // toggle it.
  a->setIcon(checked ? QIcon(SkinResources::Instance().PathOf(QStringLiteral("icons/check.svg"))) : QIcon());
  a->setProperty("kitChecked", checked);
}

bool CMenuWnd::IsItemEnabled(const QString& name) const {
  const QAction* a = Find(name);
  return a != nullptr && a->isEnabled();
}

bool CMenuWnd::IsItemVisible(const QString& name) const {
  const QAction* a = Find(name);
  return a != nullptr && a->isVisible();
}

bool CMenuWnd::IsItemChecked(const QString& name) const {
  const QAction* a = Find(name);
  return a != nullptr && a->property("kitChecked").toBool();
}

void CMenuWnd::ShowAt(CControlUI* sender) {
  if (!mMenu) return;
  QPoint at;
  if (sender != nullptr) {
    QWidget* w = sender->GetWidget();
    at = w->mapToGlobal(QPoint(0, w->height()));
    // A screen reader names the menu after the button that opened it.
    mMenu->setAccessibleName(!w->accessibleName().isEmpty() ? w->accessibleName()
                                                            : LanguageManager::Instance().Resolve(sender->GetText()));
  }
  // Returns at once; the choice comes later through the triggered connection. Without a sender the
  // point is global (0, 0).
  mMenu->popup(at);
}

void CMenuWnd::Close() {
  if (mMenu) mMenu->hide();
}

bool CMenuWnd::Choose(const QString& name) {
  QAction* a = Find(name);
  // A sub-menu entry is refused because no message is connected to it; trigger() on the others
  // posts the same message as a user's choice.
  if (a == nullptr || !a->isEnabled() || !a->isVisible() || a->menu() != nullptr) return false;
  a->trigger();
  return true;
}
