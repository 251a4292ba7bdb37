#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

// The language tables behind text references such as "${tips}". At most two languages are
// registered; one is current. Changing the current language asks every window to show its
// texts again (through the listener the window base installs).
class LanguageManager {
 public:
  static constexpr int kMaxLanguages = 2;

  static LanguageManager& Instance();

  // Loads a language file (from the skin) under a name. Registering a name again replaces its
  // table; a third distinct name is refused. False also when the file cannot be read.
  bool Register(const QString& name, const QString& skinFile);
  // The same from the file's bytes.
  bool RegisterXml(const QString& name, const QByteArray& xml);

  // Makes a registered language current (name compared without regard to case). An unknown
  // name leaves the current language as it is and returns false.
  bool Select(const QString& name);
  QString Current() const;

  // The text as it is shown: references looked up whole in the current table (missing ones
  // shown as written), then every "{\n}" turned into a line break.
  QString Resolve(const QString& text) const;
  // The value of a key in the current language, or empty when the key is missing.
  QString Lookup(const QString& key) const;

  // Asked for references the current table lacks; answers whether it supplied a text.
  using TextQuery = std::function<bool(const QString& key, QString& out)>;
  void SetTextQuery(TextQuery query) { mQuery = std::move(query); }

  void SetChangeListener(std::function<void()> listener) { mListener = std::move(listener); }

  // Tests only: forgets every table.
  void ResetForTests();

 private:
  struct Table {
    QString name;
    QHash<QString, QString> texts;
  };
  std::vector<Table> mTables;
  int mCurrent = -1;
  TextQuery mQuery;
  std::function<void()> mListener;
};
