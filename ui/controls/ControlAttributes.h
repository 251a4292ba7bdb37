#pragma once

// Parsing shared by the tool's own controls: the layout hands every attribute over as text.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QVector>

namespace controls {

// "#AARRGGBB" or "AARRGGBB" as ARGB; an unreadable value gives 0 (no colour).
QRgb ParseColor(const QString& value);

// "#AARRGGBB #AARRGGBB ...": the leading "#" is skipped and the rest split at each " #". Only the
// first maxCount entries are kept, so a long list never grows past what the control holds.
QVector<QRgb> ParseColorList(const QString& value, int maxCount);

// "left,top,right,bottom".
QMargins ParseMargins(const QString& value);

// The label-like text settings of a control, as the layout writes them.
struct TextStyle {
  int font = -1;
  Qt::Alignment align = Qt::AlignHCenter | Qt::AlignVCenter;
  bool singleLine = true;
  bool endEllipsis = false;
  bool wordBreak = false;
  bool noPrefix = false;
  QRgb textColor = 0xFF444444;
  QRgb disabledTextColor = 0;
  QMargins textPadding;
  bool autoCalcWidth = false;

  // Takes one of "align", "valign", "endellipsis", "wordbreak", "noprefix", "font", "textcolor",
  // "disabledtextcolor", "textpadding", "autocalcwidth"; false for any other name.
  bool SetAttribute(const QString& name, const QString& value);
  // Flags for QPainter::drawText.
  int DrawFlags() const;
};

}  // namespace controls
