// Every "${key}" the code and the layouts use has a text in both languages.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// The tests read the source tree itself, found through TAVRIN_SOURCE_DIR, and open no window. A
// pattern scan collects the keys used in code and layouts, an XML reader collects the keys that
// have a text in a language file, and the first test reports the difference for each language. The
// second test reads the same language files for the form of two particular texts.
QSet<QString> KeysUsedIn(const QStringList& folders, const QStringList& patterns) {
  static const QRegularExpression key(QStringLiteral("\\$\\{[a-z_0-9]+\\}"));
  QSet<QString> keys;
  for (const QString& folder : folders) {
    QDirIterator it(QStringLiteral(TAVRIN_SOURCE_DIR "/") + folder, patterns, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(f.readAll());
      for (auto m = key.globalMatch(text); m.hasNext();) keys.insert(m.next().captured(0));
    }
  }
  return keys;
}

// A key whose text is blank is left out of the result, so it is reported as missing just like one
// that is absent.
QSet<QString> KeysOf(const char* lanFile) {
  QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/skin/lan/") + QLatin1String(lanFile));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << lanFile;
  QSet<QString> keys;
  QXmlStreamReader r(&f);
  while (!r.atEnd()) {
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Text")) {
      const QString value = r.attributes().value(QLatin1String("value")).toString();
      if (!value.trimmed().isEmpty()) keys.insert(r.attributes().value(QLatin1String("id")).toString());
    }
  }
  // The loop also ends on malformed XML; without this check a broken file would look like one with
  // few keys.
  EXPECT_FALSE(r.hasError()) << lanFile;
  return keys;
}

}  // namespace

TEST(LanguageKeys, EveryKeyInUseHasATextInBothLanguages) {
  const QSet<QString> used = KeysUsedIn({"ui", "app", "tuning", "skin/xml"}, {"*.cpp", "*.h", "*.ui"});
  // An empty scan would make the loops below pass with nothing compared.
  ASSERT_GT(used.size(), 50) << "the scan found the layouts";
  for (const char* lan : {"lan_en.xml", "lan_cn.xml"}) {
    const QSet<QString> have = KeysOf(lan);
    QStringList missing;
    for (const QString& k : used) {
      if (!have.contains(k)) missing << k;
    }
    // A QSet has no fixed order, so sorting keeps the message the same from run to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << lan << " lacks " << missing.join(' ').toStdString();
  }
}

TEST(LanguageKeys, LockAndUnlockAreAskedAsQuestions) {
  for (const char* lan : {"lan_en.xml", "lan_cn.xml"}) {
    QFile f(QStringLiteral(TAVRIN_SOURCE_DIR "/skin/lan/") + QLatin1String(lan));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lan;
    QXmlStreamReader r(&f);
    int questions = 0;
    while (!r.atEnd()) {
      if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("Text")) continue;
      const QString id = r.attributes().value(QLatin1String("id")).toString();
      if (id != "${lock_output_tips}" && id != "${unlock_output_tips}") continue;
      const QString value = r.attributes().value(QLatin1String("value")).toString().trimmed();
      // U+FF1F is the full-width question mark of Chinese text.
      EXPECT_TRUE(value.endsWith(u'?') || value.endsWith(QChar(0xFF1F))) << lan << " " << id.toStdString();
      ++questions;
    }
    // An id that is absent never reaches the check above, so the count makes sure both were seen.
    EXPECT_EQ(questions, 2) << lan;
  }
}
