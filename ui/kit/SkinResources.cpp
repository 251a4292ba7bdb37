/*
 * Maps layout ids and skin-relative names to paths that can be opened. Init must run before ids
 * resolve; until then LayoutFile hands every name back unchanged.
 */
#include "ui/kit/SkinResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

SkinResources& SkinResources::Instance() {
  static SkinResources instance;
  return instance;
}

bool SkinResources::Init(const QString& overrideFolder) {
  mOverride = overrideFolder;
  mLayouts.clear();
  // PathOf reads mOverride, so the folder is set first and may supply the index itself.
  QFile index(PathOf(QStringLiteral("xml/res.xml")));
  if (!index.open(QIODevice::ReadOnly)) return false;
  QXmlStreamReader reader(&index);
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("layout")) {
      const auto attrs = reader.attributes();
      // A repeated id keeps the last file read.
      mLayouts.insert(attrs.value(QLatin1String("id")).toString(), attrs.value(QLatin1String("file")).toString());
    }
  }
  return !reader.hasError();
}

QString SkinResources::PathOf(const QString& relative) const {
  QString rel = relative;
  // Names written with backslashes work too: "xml\msg.ui" becomes "xml/msg.ui".
  rel.replace(u'\\', u'/');
  if (!mOverride.isEmpty()) {
    const QString external = QDir(mOverride).filePath(rel);
    if (QFileInfo::exists(external)) return external;
  }
  return QStringLiteral(":/skin/") + rel;
}

QString SkinResources::LayoutFile(const QString& idOrFile) const {
  return mLayouts.value(idOrFile, idOrFile);
}
