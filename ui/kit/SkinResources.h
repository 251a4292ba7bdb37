#pragma once

#include <QHash>
#include <QString>

// Where the skin's files come from: the compiled-in resources (":/skin/"), unless a folder
// "skin/Tavrin4to8_korv/" beside the executable holds the file, which then wins. Layout ids
// ("XML_MAIN", "XML_MSG", ...) map to files through the index "xml/res.xml".
class SkinResources {
 public:
  static SkinResources& Instance();

  // Sets the override folder (normally the executable's folder + "skin/Tavrin4to8_korv/") and
  // loads the resource index. False when the index cannot be read.
  bool Init(const QString& overrideFolder);

  // The path to open for a skin-relative name ("xml/msg.ui", "lan/lan_en.xml").
  QString PathOf(const QString& relative) const;
  // The skin-relative file of a layout id; an id that is no key is taken as a file name.
  QString LayoutFile(const QString& idOrFile) const;
  QString OverrideFolder() const { return mOverride; }

 private:
  QString mOverride;
  QHash<QString, QString> mLayouts;
};
