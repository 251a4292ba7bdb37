// Text references: resolution, the two language tables, and the switch reaching every window.
#include <memory>

#include "KitFixture.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"

using LanguageTest = KitTest;

TEST_F(LanguageTest, ResolvesWholeReferencesAndLineBreaks) {
  const LanguageManager& lan = LanguageManager::Instance();
  // A reference must span the whole text, so even one trailing space turns "${hello} " into plain
  // text. The {\n} mark is handled separately from the lookup: it becomes a line break whether or
  // not a key was found.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"no ${hello} inside", "no ${hello} inside"},  // only a whole text is a reference
      {"${hello}", "Hello again"},                   // a later entry with the same id wins
      {"${two_lines}", "one\ntwo"},
      {"${missing}", "${missing}"},  // missing keys are shown as written
      {"${hello} ", "${hello} "},
      {"${ignored}", "${ignored}"},  // only "Text" elements count
      {"${a}{\\n}b", "${a}\nb"},     // line breaks even in a kept text
  };
  for (const auto& c : cases) EXPECT_EQ(lan.Resolve(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST_F(LanguageTest, AtMostTwoLanguagesSelectedByNameWithoutCase) {
  LanguageManager& lan = LanguageManager::Instance();
  // The fixture has already registered "cn_zh" and "en", so a third name is refused although its
  // XML is well formed.
  EXPECT_FALSE(lan.RegisterXml("de", "<L><Text id=\"${hello}\" value=\"Hallo\"/></L>"));
  EXPECT_TRUE(lan.Select("CN_ZH"));
  // Current gives the name as it was registered, not as the caller spelled it.
  EXPECT_EQ(lan.Current(), "cn_zh");
  EXPECT_EQ(lan.Resolve("${hello}"), QString::fromUtf8("你好"));
  EXPECT_FALSE(lan.Select("de"));
  EXPECT_EQ(lan.Current(), "cn_zh") << "an unknown name leaves the language as it was";
  // "EN" matches the registered "en", so this replaces that table and does not count as a third
  // language. Element and attribute names are matched without case too: "text", "ID" and "Value"
  // all work.
  EXPECT_TRUE(lan.RegisterXml("EN", "<L><text ID=\"${hello}\" Value=\"Hi\"/></L>")) << "a known name is replaced";
  lan.Select("en");
  EXPECT_EQ(lan.Resolve("${hello}"), "Hi");
  // A file that cannot be loaded is refused, and like the broken XML below it must not clear the
  // existing table.
  EXPECT_FALSE(lan.Register("en", "lan/none.xml"));
  EXPECT_FALSE(lan.RegisterXml("en", "<L><Text id=")) << "broken XML is refused";
  EXPECT_EQ(lan.Resolve("${hello}"), "Hi") << "and leaves the table as it was";
}

TEST_F(LanguageTest, TextQueryIsAskedOnlyForMissingKeys) {
  LanguageManager& lan = LanguageManager::Instance();
  QStringList asked;
  // Returning true means that out holds the text; returning false leaves the key to be shown as
  // written.
  lan.SetTextQuery([&asked](const QString& key, QString& out) {
    asked << key;
    if (key == "${from_hook}") {
      out = "hooked{\\n}text";
      return true;
    }
    return false;
  });
  EXPECT_EQ(lan.Resolve("${hello}"), "Hello again");
  EXPECT_EQ(lan.Resolve("${nothing}"), "${nothing}");
  // The hook's answer gets the same line break handling as a table entry.
  EXPECT_EQ(lan.Resolve("${from_hook}"), "hooked\ntext");
  // "${hello}" is missing from the list because the table answered it, and each missing key was
  // asked for exactly once.
  EXPECT_EQ(asked, (QStringList{"${nothing}", "${from_hook}"}));
}

TEST_F(LanguageTest, SwitchReResolvesEveryTextOfEveryWindowKeepingWhatWasWritten) {
  auto first = std::make_unique<KitTestWnd>();
  auto second = std::make_unique<KitTestWnd>();
  ASSERT_TRUE(first->Create(nullptr, "one"));
  ASSERT_TRUE(second->Create(nullptr, "two"));
  // Adds controls after Create, to check that a switch reaches a later sub-layout as well.
  ASSERT_TRUE(first->BuildSubLayout("holder", "xml/sub.xml"));
  auto* btn = first->FindControl<CButtonUI>("btn");
  auto* chk = first->FindControl<CCheckBoxUI>("chk");
  auto* cmb = second->FindControl<CComboUI>("cmb");
  auto* sub = first->FindControl<CLabelUI>("sub_label");
  ASSERT_TRUE(btn && chk && cmb && sub);
  EXPECT_EQ(btn->text(), "Hello again");
  EXPECT_EQ(chk->text(), "one\ntwo");
  EXPECT_EQ(cmb->itemText(0), "Hello again");
  EXPECT_EQ(sub->GetUserDataInt(), 3);

  // Written before the switch, so the new language must resolve this text and not the one the
  // layout gave.
  btn->SetText("${two_lines}");
  LanguageManager::Instance().Select("cn_zh");
  EXPECT_EQ(btn->GetText(), "${two_lines}");
  EXPECT_EQ(btn->text(), QString::fromUtf8("一\n二"));
  EXPECT_EQ(chk->text(), QString::fromUtf8("一\n二"));
  EXPECT_EQ(cmb->itemText(0), QString::fromUtf8("你好"));
  // The key is in neither table, so the item shows it as written in both languages.
  EXPECT_EQ(cmb->itemText(1), "${missing_key}");
  EXPECT_EQ(sub->text(), QString::fromUtf8("你好"));

  // Switching back works only because each control keeps its reference; the resolved text alone
  // could not be translated again.
  LanguageManager::Instance().Select("en");
  EXPECT_EQ(cmb->itemText(0), "Hello again");
  EXPECT_EQ(sub->text(), "Hello again");
}

TEST_F(LanguageTest, TextsPutThroughQtToolTipsAndAccessibleNamesSurviveASwitch) {
  KitTestWnd w;
  ASSERT_TRUE(w.Create(nullptr, "texts"));
  auto* btn = w.FindControl<CButtonUI>("btn");
  auto* lbl = w.FindControl<CLabelUI>("lbl");
  auto* cmb = w.FindControl<CComboUI>("cmb");
  auto* lst = w.FindControl<CListUI>("lst");
  auto* edt = w.FindControl<CEditUI>("edt");
  ASSERT_TRUE(btn && lbl && cmb && lst && edt);

  // Each text path a caller may take.
  btn->QPushButton::setText("${two_lines}");
  // The qualified call picks the Qt base class function, as code that knows only a QLabel would.
  // The text is no reference, so the switch must leave it alone.
  lbl->QLabel::setText("plain words");
  cmb->addItem("${hello}");
  cmb->setItemText(1, "${two_lines}");
  lst->addItem("${hello}");
  lst->AddItem("row", "${two_lines}");
  btn->SetToolTip("${hello}");
  lbl->setToolTip("${two_lines}");
  // The arguments fill places in the resolved text, giving "Band 5 gain of 12". They have to be
  // kept with the reference, since the switch puts 5 and 12 into the other language's text.
  edt->SetAccessibleText("${band_gain}", {"5", "12"});
  EXPECT_EQ(btn->toolTip(), "Hello again") << "a tool tip is resolved";
  EXPECT_EQ(edt->accessibleName(), "Band 5 gain of 12");
  EXPECT_EQ(btn->GetText(), "${two_lines}");
  EXPECT_EQ(cmb->GetItemText(2), "${hello}");

  LanguageManager::Instance().Select("cn_zh");
  // The shown texts are read while this table is being built, so it has to come after the switch
  // to "cn_zh".
  const struct {
    const char* what;
    QString shown;
    QString expected;
  } cases[] = {
      {"button text through Qt", btn->text(), QString::fromUtf8("一\n二")},
      {"label text through Qt", lbl->text(), "plain words"},
      {"combo item added through Qt", cmb->itemText(2), QString::fromUtf8("你好")},
      {"combo item renamed through Qt", cmb->itemText(1), QString::fromUtf8("一\n二")},
      {"combo item of the layout", cmb->itemText(0), QString::fromUtf8("你好")},
      {"list row added through Qt", lst->item(0)->text(), QString::fromUtf8("你好")},
      {"list row of the kit", lst->item(1)->text(), QString::fromUtf8("一\n二")},
      {"tool tip of the kit", btn->toolTip(), QString::fromUtf8("你好")},
      {"tool tip through Qt", lbl->toolTip(), QString::fromUtf8("一\n二")},
      {"accessible name", edt->accessibleName(), QString::fromUtf8("频段 5 增益 12")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;

  LanguageManager::Instance().Select("en");
  EXPECT_EQ(btn->text(), "one\ntwo");
  EXPECT_EQ(cmb->itemText(2), "Hello again");
  EXPECT_EQ(edt->accessibleName(), "Band 5 gain of 12");
}
