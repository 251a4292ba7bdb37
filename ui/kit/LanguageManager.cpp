/*
 * Loads language tables from XML and turns text references into the text of the current language.
 * Register reads a skin file and passes its bytes to RegisterXml; Select then makes a table
 * current, which registering alone does not do. Both Select and a reload of the current table call
 * the listener so shown texts can be refreshed.
 */
#include "ui/kit/LanguageManager.h"

#include <QFile>
#include <QXmlStreamReader>

#include "platform/DebugLog.h"
#include "ui/kit/SkinResources.h"

LanguageManager& LanguageManager::Instance() {
  static LanguageManager instance;
  return instance;
}

bool LanguageManager::Register(const QString& name, const QString& skinFile) {
  QFile file(SkinResources::Instance().PathOf(skinFile));
  if (!file.open(QIODevice::ReadOnly)) {
    DebugLogA("language file %s not found\n", skinFile.toUtf8().constData());
    return false;
  }
  return RegisterXml(name, file.readAll());
}

bool LanguageManager::RegisterXml(const QString& name, const QByteArray& xml) {
  Table* table = nullptr;
  for (Table& t : mTables) {
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) table = &t;
  }
  // The limit applies to new names only; a known name can still be reloaded when both places are
  // taken.
  if (table == nullptr && static_cast<int>(mTables.size()) >= kMaxLanguages) return false;

  // Entries are gathered in a local table and moved in only after the whole XML parsed, so a
  // broken file leaves an earlier table intact.
  QHash<QString, QString> texts;
  QXmlStreamReader reader(xml);
  int depth = 0;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      // Depth 2 means a direct child of the root element; Text elements nested deeper are skipped.
      if (depth == 2 && reader.name().compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
        QString id;
        QString value;
        for (const QXmlStreamAttribute& a : reader.attributes()) {
          if (a.name().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) id = a.value().toString();
          if (a.name().compare(QLatin1String("value"), Qt::CaseInsensitive) == 0) value = a.value().toString();
        }
        // A repeated id keeps its last value.
        if (!id.isEmpty()) texts.insert(id, value);
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  if (reader.hasError()) {
    DebugLogA("language %s: %s\n", name.toUtf8().constData(), reader.errorString().toUtf8().constData());
    return false;
  }
  if (table == nullptr) {
    mTables.push_back(Table{name, {}});
    table = &mTables.back();
  }
  table->texts = std::move(texts);
  // mCurrent is an index, not a pointer, so it stays valid when push_back moves the tables.
  if (mListener && mCurrent >= 0 && &mTables[static_cast<size_t>(mCurrent)] == table) mListener();
  return true;
}

bool LanguageManager::Select(const QString& name) {
  for (size_t i = 0; i < mTables.size(); ++i) {
    if (mTables[i].name.compare(name, Qt::CaseInsensitive) == 0) {
      mCurrent = static_cast<int>(i);
      if (mListener) mListener();
      return true;
    }
  }
  return false;
}

QString LanguageManager::Current() const {
  return mCurrent >= 0 ? mTables[static_cast<size_t>(mCurrent)].name : QString();
}

// A plain table read: unlike Resolve, it neither asks mQuery nor converts line breaks.
QString LanguageManager::Lookup(const QString& key) const {
  if (mCurrent < 0) return {};
  return mTables[static_cast<size_t>(mCurrent)].texts.value(key);
}

QString LanguageManager::Resolve(const QString& text) const {
  if (text.isEmpty()) return {};
  // Plain text leaves here untouched, before the line-break step.
  if (!text.startsWith(QLatin1String("${"))) return text;
  QString shown = text;
  bool found = false;
  if (mCurrent >= 0) {
    const auto& texts = mTables[static_cast<size_t>(mCurrent)].texts;
    // The whole text is the key, "${" and "}" included, so "${tips} now" does not match an entry
    // "${tips}".
    auto it = texts.constFind(text);
    if (it != texts.constEnd()) {
      shown = it.value();
      found = true;
    }
  }
  if (!found && mQuery) {
    QString answer;
    if (mQuery(text, answer)) shown = answer;
  }
  shown.replace(QLatin1String("{\\n}"), QLatin1String("\n"));
  return shown;
}

// The change listener stays installed.
void LanguageManager::ResetForTests() {
  mTables.clear();
  mCurrent = -1;
  mQuery = nullptr;
}
