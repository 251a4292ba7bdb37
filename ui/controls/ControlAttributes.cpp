/*
 * Turns attribute text into colours, margins and text settings. The parsers keep no state and
 * report no errors: a number they cannot read becomes 0. TextStyle::SetAttribute picks a field by
 * name and uses these parsers for colours and padding, and DrawFlags later folds some of the
 * fields into one set of Qt flags.
 */
#include "ui/controls/ControlAttributes.h"

#include <QStringList>

namespace controls {

QRgb ParseColor(const QString& value) {
  QString v = value.trimmed();
  if (v.startsWith(u'#')) v.remove(0, 1);
  bool ok = false;
  const uint rgb = v.toUInt(&ok, 16);
  // Six digits are taken as they stand, so "27C2D3" gets alpha 0; a number over 32 bits fails to
  // convert and also gives 0.
  return ok ? static_cast<QRgb>(rgb) : 0;
}

QVector<QRgb> ParseColorList(const QString& value, int maxCount) {
  QVector<QRgb> out;
  QString v = value;
  if (v.startsWith(u'#')) v.remove(0, 1);
  // Splitting an empty string yields one empty entry, which would add a colour of 0 to the list.
  if (v.isEmpty()) return out;
  for (const QString& entry : v.split(QStringLiteral(" #"))) {
    if (out.size() >= maxCount) break;
    out.push_back(ParseColor(entry));
  }
  return out;
}

QMargins ParseMargins(const QString& value) {
  const QStringList p = value.split(u',');
  auto at = [&p](int i) { return i < p.size() ? p[i].trimmed().toInt() : 0; };
  return QMargins(at(0), at(1), at(2), at(3));
}

bool TextStyle::SetAttribute(const QString& name, const QString& value) {
  const bool yes = value == QLatin1String("true");
  if (name == QLatin1String("align")) {
    // Only the horizontal bits are replaced, so the vertical alignment survives; with several
    // words in the value the last test that matches wins.
    if (value.contains(QLatin1String("left"))) align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    if (value.contains(QLatin1String("center"))) align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter;
    if (value.contains(QLatin1String("right"))) align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight;
  } else if (name == QLatin1String("valign")) {
    Qt::Alignment v = Qt::Alignment();
    if (value.contains(QLatin1String("top"))) v = Qt::AlignTop;
    if (value.contains(QLatin1String("vcenter"))) v = Qt::AlignVCenter;
    if (value.contains(QLatin1String("bottom"))) v = Qt::AlignBottom;
    if (v != Qt::Alignment()) {
      align = (align & ~Qt::AlignVertical_Mask) | v;
      // A recognised valign turns single-line back on even after wordbreak turned it off, so the
      // order of the two attributes matters.
      singleLine = true;
    }
  } else if (name == QLatin1String("endellipsis")) {
    endEllipsis = yes;
  } else if (name == QLatin1String("wordbreak")) {
    wordBreak = yes;
    singleLine = !yes;
  } else if (name == QLatin1String("noprefix")) {
    noPrefix = yes;
  } else if (name == QLatin1String("font")) {
    font = value.trimmed().toInt();
  } else if (name == QLatin1String("textcolor")) {
    textColor = ParseColor(value);
  } else if (name == QLatin1String("disabledtextcolor")) {
    disabledTextColor = ParseColor(value);
  } else if (name == QLatin1String("textpadding")) {
    textPadding = ParseMargins(value);
  } else if (name == QLatin1String("autocalcwidth")) {
    autoCalcWidth = yes;
  } else {
    return false;
  }
  return true;
}

int TextStyle::DrawFlags() const {
  int f = static_cast<int>(align);
  if (singleLine) f |= Qt::TextSingleLine;
  if (wordBreak) f |= Qt::TextWordWrap;
  if (!noPrefix) f |= Qt::TextShowMnemonic;
  return f;
}

}  // namespace controls
