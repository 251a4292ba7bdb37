// The ring progress and the button with a selected look.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "ControlsFixture.h"
#include "ui/controls/CircleProgressUI.h"
#include "ui/controls/ControlFactory.h"
#include "ui/controls/SButtonUI.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/controls/UIEqualizerAc.h"
#include "ui/kit/SkinResources.h"

TEST(CircleProgress, HalfRingFromTheBottomClockwise) {
  CCircleProgressUI ring;
  ring.resize(100, 100);
  ring.SetBkColor(0xFF202020);
  ring.SetForeColor(0xFF00FF00);
  ring.SetMinValue(0);
  ring.SetMaxValue(100);
  ring.SetValue(50);
  EXPECT_EQ(ring.SweepDegrees(), 180);
  const QImage img = Render(&ring);
  EXPECT_EQ(img.pixel(5, 50), 0xFF00FF00u);   // left: swept from the bottom clockwise
  EXPECT_EQ(img.pixel(95, 50), 0xFF202020u);  // right: not yet
  EXPECT_EQ(img.pixel(50, 50), 0xFFFFFFFFu);  // the white middle leaves a ring
  EXPECT_EQ(img.pixel(50, 12), 0xFFFFFFFFu);  // 10 px ring: inside it at 12

  // The sweep uses the value itself, not its distance from the minimum; an empty range is 0.
  ring.SetMinValue(20);
  ring.SetMaxValue(120);
  EXPECT_EQ(ring.SweepDegrees(), 180);
  ring.SetMinValue(50);
  ring.SetMaxValue(50);
  EXPECT_EQ(ring.SweepDegrees(), 0);
  EXPECT_EQ(ring.GetClass(), "CircleProgress");
}

TEST(SButton, StateImageSlicesAndSelection) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage strip(60, 20, QImage::Format_ARGB32);
  strip.fill(Qt::red);
  ASSERT_TRUE(strip.save(QDir(dir.path()).filePath("state.png")));
  SkinResources::Instance().Init(dir.path());  // no index there: only the file lookup is used

  ControlsTestWnd wnd;
  auto* b = new CSButtonUI(&wnd);
  b->SetName(QStringLiteral("sbtn"));
  b->setProperty("selectedstateimage", QStringLiteral("state.png"));
  b->setProperty("selectedstatecount", QStringLiteral("2"));
  b->setProperty("selected", QStringLiteral("true"));
  b->setProperty("selectedtextcolor", QStringLiteral("#FF112233"));
  EXPECT_TRUE(b->IsSelected());
  b->DeriveStateImages();
  // Two slices of 30: the first is the selected image, the second both hot and pushed.
  EXPECT_EQ(b->GetSelectedImage(), "file='state.png' source='0,0,30,20'");
  EXPECT_EQ(b->GetSelectedHotImage(), "file='state.png' source='30,0,60,20'");
  EXPECT_EQ(b->GetSelectedPushedImage(), "file='state.png' source='30,0,60,20'");
  EXPECT_EQ(b->CurrentTextColor(), QColor::fromRgba(0xFF112233));

  // Three states: pushed is the third slice.
  CSButtonUI three;
  three.SetAttribute(QStringLiteral("selectedstateimage"), QStringLiteral("state.png"));
  three.SetAttribute(QStringLiteral("selectedstatecount"), QStringLiteral("3"));
  three.DeriveStateImages();
  EXPECT_EQ(three.GetSelectedPushedImage(), "file='state.png' source='40,0,60,20'");

  // A click is the button's click: "click" goes out and the selection stays.
  b->resize(60, 20);
  b->click();
  EXPECT_TRUE(b->IsSelected());
  EXPECT_TRUE(wnd.Types().contains("click"));
  b->SetAttribute(QStringLiteral("selected"), QStringLiteral("yes"));
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(b->GetClass(), "SButtonUI");
  EXPECT_EQ(b->GetInterface(QStringLiteral("SButton")), static_cast<void*>(b));
  SkinResources::Instance().Init(QString());
}

TEST(ControlFactory, MakesTheFourClassesInAnyCase) {
  struct Case {
    const char* name;
    const char* cls;
  };
  const Case cases[] = {{"Curve", "UIEqualizer"},
                        {"curve", "UIEqualizer"},
                        {"CURVEAC", "UIEqualizerAc"},
                        {"CurveAc", "UIEqualizerAc"},
                        {"circleprogress", "CircleProgress"},
                        {"SButton", "SButtonUI"},
                        {"sbutton", "SButtonUI"}};
  for (const Case& c : cases) {
    std::unique_ptr<CControlUI> made(CreateOwnControl(QLatin1String(c.name), nullptr));
    ASSERT_NE(made, nullptr) << c.name;
    QString cls;
    if (auto* e = dynamic_cast<UIEqualizer*>(made.get())) cls = e->GetClass();
    if (auto* e = dynamic_cast<UIEqualizerAc*>(made.get())) cls = e->GetClass();
    if (auto* e = dynamic_cast<CCircleProgressUI*>(made.get())) cls = e->GetClass();
    if (auto* e = dynamic_cast<CSButtonUI*>(made.get())) cls = e->GetClass();
    EXPECT_EQ(cls, c.cls) << c.name;
  }
  EXPECT_EQ(CreateOwnControl(QStringLiteral("Curves"), nullptr), nullptr);
  EXPECT_EQ(CreateOwnControl(QStringLiteral("CButtonUI"), nullptr), nullptr);
}
