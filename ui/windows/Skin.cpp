/*
 * Registers the linked-in skin resources before the shared resource index starts, because Init can
 * only find compiled-in files that are already registered.
 */
#include "ui/windows/Skin.h"

#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

#include "ui/kit/SkinResources.h"

// Q_INIT_RESOURCE declares a function, so its caller must stay outside any namespace.
static void LinkSkin() {
  Q_INIT_RESOURCE(skin);
}

bool InitSkinResources(const QString& overrideFolder) {
  LinkSkin();
  return SkinResources::Instance().Init(overrideFolder);
}

QString DefaultSkinOverrideFolder() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skin/Tavrin4to8_korv/"));
}
