#pragma once

#include <QString>

#include "ui/kit/ButtonUI.h"

class QPainter;

// A button with a selected state of its own look (background, images, text colours, font).
// Clicking behaves as the kit's button: it sends "click" and leaves the selection alone.
class CSButtonUI : public CButtonUI {
  Q_OBJECT
 public:
  explicit CSButtonUI(QWidget* parent = nullptr);

  QString GetClass() const { return QStringLiteral("SButtonUI"); }
  // "SButton" answers with the button itself.
  void* GetInterface(const QString& name);

  virtual void SetSelected(bool selected);
  bool IsSelected() const override { return mSelected; }

  // "selected", the selected images and colours, "selectedstateimage", "selectedstatecount",
  // "hottextcolor", "selectedfont"; others are the button's own.
  void SetAttribute(const QString& name, const QString& value);

  QString GetSelectedImage() const { return mSelectedImage; }
  QString GetSelectedHotImage() const { return mSelectedHotImage; }
  QString GetSelectedPushedImage() const { return mSelectedPushedImage; }
  QString GetSelectedForeImage() const { return mSelectedForeImage; }
  QRgb GetSelectedBkColor() const { return mSelectedBkColor; }
  QRgb GetSelectedTextColor() const { return mSelectedTextColor; }
  QRgb GetSelectedHotTextColor() const { return mSelectedHotTextColor; }
  QRgb GetHotTextColor() const { return mHotTextColor; }
  int GetSelectedFont() const { return mSelectedFont; }

  // Cuts the selected state image into its slices when no selected image is set yet: slice 1 is
  // the selected image, slice 2 the hot one, slice 3 (or 2 when there are only two) the pushed one.
  void DeriveStateImages();
  // The text colour a paint would use now.
  QColor CurrentTextColor() const;
  void PaintTo(QPainter& p);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  bool DrawImage(QPainter& p, const QString& description);

  bool mSelected = false;
  QRgb mSelectedBkColor = 0;
  QRgb mSelectedTextColor = 0;
  QRgb mSelectedHotTextColor = 0;
  QRgb mHotTextColor = 0;
  int mSelectedFont = -1;
  QString mSelectedImage;
  QString mSelectedHotImage;
  QString mSelectedPushedImage;
  QString mSelectedForeImage;
  QString mSelectedStateImage;
  int mSelectedStateCount = 0;
};
