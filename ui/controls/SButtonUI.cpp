/*
 * Paints a push button that takes on another look while selected, and sets that look from name and
 * value strings. Values arrive through direct calls or as Qt dynamic properties, and both end in
 * the same setter, which stores them and asks for a repaint. A paint then goes to the base class
 * unless the button is selected or has a hover text colour to show. Otherwise it layers frame,
 * background, images and text in that order, cutting a combined state picture into slices first if
 * needed.
 */
#include "ui/controls/SButtonUI.h"

#include <QDynamicPropertyChangeEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyleOptionButton>

#include "ui/controls/ControlAttributes.h"
#include "ui/kit/SkinResources.h"

namespace {

// An image description: a bare skin file name, or "file='name'" with an optional
// "source='l,t,r,b'" (the part of the file to draw).
struct ImageDescription {
  QString file;
  QRect source;
};

ImageDescription Parse(const QString& description) {
  static const QRegularExpression fileRe(QStringLiteral("file='([^']*)'"));
  static const QRegularExpression sourceRe(QStringLiteral("source='([^']*)'"));
  ImageDescription d;
  const auto f = fileRe.match(description);
  d.file = f.hasMatch() ? f.captured(1) : description.trimmed();
  const auto s = sourceRe.match(description);
  if (s.hasMatch()) {
    const QMargins m = controls::ParseMargins(s.captured(1));
    // Right and bottom in the text are exclusive, while a QRect built from two corners includes
    // both, hence the minus 1: '0,0,20,10' gives 20 by 10 pixels.
    d.source = QRect(QPoint(m.left(), m.top()), QPoint(m.right() - 1, m.bottom() - 1));
  }
  return d;
}

}  // namespace

CSButtonUI::CSButtonUI(QWidget* parent) : CButtonUI(parent) {}

// The pointer loses its type here, so a caller must cast it back to CSButtonUI and to no other
// class. Other names give null without asking the base.
void* CSButtonUI::GetInterface(const QString& name) {
  return name == QLatin1String("SButton") ? this : nullptr;
}

void CSButtonUI::SetSelected(bool selected) {
  mSelected = selected;
  update();
}

// Names must be lower case. Only the exact value "true" selects; anything else deselects. A number
// that can't be read becomes 0, which for the state count turns slicing off.
void CSButtonUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("selected")) {
    SetSelected(value == QLatin1String("true"));
  } else if (name == QLatin1String("selectedimage")) {
    mSelectedImage = value;
  } else if (name == QLatin1String("selectedhotimage")) {
    mSelectedHotImage = value;
  } else if (name == QLatin1String("selectedpushedimage")) {
    mSelectedPushedImage = value;
  } else if (name == QLatin1String("selectedforeimage")) {
    mSelectedForeImage = value;
  } else if (name == QLatin1String("selectedstateimage")) {
    mSelectedStateImage = value;
  } else if (name == QLatin1String("selectedstatecount")) {
    mSelectedStateCount = value.trimmed().toInt();
  } else if (name == QLatin1String("selectedbkcolor")) {
    mSelectedBkColor = controls::ParseColor(value);
  } else if (name == QLatin1String("selectedtextcolor")) {
    mSelectedTextColor = controls::ParseColor(value);
  } else if (name == QLatin1String("selectedhottextcolor")) {
    mSelectedHotTextColor = controls::ParseColor(value);
  } else if (name == QLatin1String("hottextcolor")) {
    mHotTextColor = controls::ParseColor(value);
  } else if (name == QLatin1String("selectedfont")) {
    mSelectedFont = value.trimmed().toInt();
  } else {
    return;
  }
  update();
}

bool CSButtonUI::event(QEvent* e) {
  if (e->type() == QEvent::DynamicPropertyChange) {
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
    // Only the copy used for matching is lowered: property names are case-sensitive, so the value
    // is read under the original name.
    SetAttribute(QString::fromLatin1(name).toLower(), property(name.constData()).toString());
  }
  return CButtonUI::event(e);
}

void CSButtonUI::DeriveStateImages() {
  // Runs on each selected paint, but once slice 1 is stored as the selected image this returns
  // early. The members are written directly because SetAttribute would request another repaint
  // from inside the paint.
  if (mSelectedStateImage.isEmpty() || mSelectedStateCount <= 0 || !mSelectedImage.isEmpty()) return;
  const ImageDescription d = Parse(mSelectedStateImage);
  const QPixmap image(SkinResources::Instance().PathOf(d.file));
  const QRect whole = d.source.isValid() ? d.source : image.rect();
  if (whole.isEmpty()) return;
  // A picture 90 wide with 3 states gives w = 30, so slice 2 spans 30 to 60 and draws columns 30
  // to 59. Columns left over by the division go unused.
  const int w = whole.width() / mSelectedStateCount;
  auto slice = [&](int k) {  // 1-based
    const int l = whole.left() + (k - 1) * w;
    return QStringLiteral("file='%1' source='%2,%3,%4,%5'")
        .arg(d.file)
        .arg(l)
        .arg(whole.top())
        .arg(l + w)
        .arg(whole.top() + whole.height());
  };
  mSelectedImage = slice(1);
  if (mSelectedStateCount > 1) mSelectedHotImage = slice(2);
  if (mSelectedStateCount > 1) mSelectedPushedImage = slice(mSelectedStateCount > 2 ? 3 : 2);
}

// Stretches the image over the whole button. False means nothing was drawn, for an empty
// description or a file that won't load, which lets PaintTo fall back to another image.
bool CSButtonUI::DrawImage(QPainter& p, const QString& description) {
  if (description.isEmpty()) return false;
  const ImageDescription d = Parse(description);
  const QPixmap image(SkinResources::Instance().PathOf(d.file));
  if (image.isNull()) return false;
  p.drawPixmap(rect(), image, d.source.isValid() ? d.source : image.rect());
  return true;
}

// A colour of 0 counts as not set. A selected button under the mouse tries its selected hot
// colour, then its selected colour, then the palette, never the plain hot colour.
QColor CSButtonUI::CurrentTextColor() const {
  const bool hot = underMouse();
  if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::ButtonText);
  if (mSelected) {
    if (hot && mSelectedHotTextColor != 0) return QColor::fromRgba(mSelectedHotTextColor);
    if (mSelectedTextColor != 0) return QColor::fromRgba(mSelectedTextColor);
  } else if (hot && mHotTextColor != 0) {
    return QColor::fromRgba(mHotTextColor);
  }
  return palette().color(QPalette::ButtonText);
}

void CSButtonUI::paintEvent(QPaintEvent* e) {
  if (!mSelected && (mHotTextColor == 0 || !underMouse())) {
    CButtonUI::paintEvent(e);
    return;
  }
  QPainter p(this);
  PaintTo(p);
}

void CSButtonUI::PaintTo(QPainter& p) {
  // The button's own frame without its text, then the selected look over it.
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
  if (mSelected) {
    if (mSelectedBkColor != 0) p.fillRect(rect(), QColor::fromRgba(mSelectedBkColor));
    DeriveStateImages();
    bool drawn = false;
    if (isDown()) drawn = DrawImage(p, mSelectedPushedImage);
    // A pressed button whose pushed image can't be drawn falls through to the hot image, then to
    // the plain selected one.
    if (!drawn && underMouse()) drawn = DrawImage(p, mSelectedHotImage);
    if (!drawn) DrawImage(p, mSelectedImage);
    DrawImage(p, mSelectedForeImage);
  }
  // The text comes last so that the background and images can't cover it.
  p.setPen(CurrentTextColor());
  p.setFont(font());
  const QMargins pad = contentsMargins();
  p.drawText(rect().marginsRemoved(pad), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
