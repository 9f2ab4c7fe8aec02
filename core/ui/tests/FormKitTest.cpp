// The forms' shared helpers: file names cross into Qt and back unchanged, and the controls carry
// the object name a language file finds them by, under their parent, with their text.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <string>

#include "core/ui/FormKit.h"
#include "platform/testkit/ScratchDir.h"

using namespace lumetra;

TEST(FormKit, FileNamesCrossIntoQtAndBackUnchanged) {
  test::TScratchDir dir;
  const std::string names[] = {"plain.jpg", "с пробелом и кириллицей.jpg", "Fotos für Oma ✨.png",
                               "多字节.jpeg", "a'quote\"and;semicolon.mp3"};
  for (const std::string& name : names) {
    const std::string file = dir.File(name);
    test::WriteFileBytes(file, "x");
    const QString q = QFileName(file);
    // What Qt itself makes of the file system's bytes is the same name.
    EXPECT_EQ(q, QFile::decodeName(QByteArray::fromStdString(file))) << name;
    EXPECT_TRUE(QFileInfo(q).isFile()) << name;
    EXPECT_EQ(QFileInfo(q).fileName().toStdString(), name);
    EXPECT_EQ(StdFileName(q), file) << name;
  }
  EXPECT_TRUE(QFileName("").isEmpty());
  EXPECT_EQ(StdFileName(QString()), "");
}

// Qt cannot carry bytes that are not UTF-8 (QFile::decodeName makes them U+FFFD): such a name
// shown in an edit box and taken back is still the name of the file on disk.
TEST(FormKit, FileNamesThatAreNotUtf8ComeBackFromQtUnchanged) {
  test::TScratchDir dir;
  QLineEdit edit;
  const std::string names[] = {"caf\xE9 \xFC.jpg", "\x80\x9F.png", "Stra\xDF\x65 und Straße.jpg",
                               "\uEF80.jpg"};
  for (const std::string& name : names) {
    const std::string file = dir.File(name);
    test::WriteFileBytes(file, "x");
    edit.setText(QFileName(file));
    EXPECT_EQ(StdFileName(edit.text()), file) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(StdFileName(edit.text()))) << name;
  }
}

// A name that starts with a byte-order mark (U+FEFF) is another name than the one without it:
// the mark crosses into Qt and back, and the name shown is the file's.
TEST(FormKit, ANameThatStartsWithAByteOrderMarkKeepsIt) {
  test::TScratchDir dir;
  QLineEdit edit;
  for (const std::string& name : {std::string("\uFEFFbom.jpg"), std::string("\uFEFF\uFEFF\xE9.jpg")}) {
    const std::string file = dir.File(name);
    test::WriteFileBytes(file, "x");
    EXPECT_EQ(QFileName(name).toUcs4().value(0), 0xFEFFu) << name;
    edit.setText(QFileName(file));
    EXPECT_EQ(StdFileName(edit.text()), file) << name;
    EXPECT_EQ(StdFileName(QFileName(name)), name);
  }
}

// A name shown on one line keeps every character, and those that would break the line or vanish
// are shown by a visible symbol.
TEST(FormKit, NamesOnOneLineShowTheirControlCharacters) {
  struct TCase {
    std::string Name;
    QString Shown;
  };
  const TCase cases[] = {
      {"Holidays\n2024", QStringLiteral("Holidays\u23CE2024")},
      {"a\rb.jpg", QStringLiteral("a\u21B5b.jpg")},
      {"a\tb.jpg", QStringLiteral("a\u21E5b.jpg")},
      {"/home/u/\nfolder\r\n/x.jpg", QStringLiteral("/home/u/\u23CEfolder\u21B5\u23CE/x.jpg")},
      {"bell\a esc\x1B del\x7F", QStringLiteral("bell\uFFFD esc\uFFFD del\uFFFD")},
      {"line\u2028sep\u0085", QStringLiteral("line\u23CEsep\u23CE")},
      {"plain photo.jpg", QStringLiteral("plain photo.jpg")},
      {"Привет ä.png", QStringLiteral("Привет ä.png")},
      {"", QString()},
  };
  for (const TCase& c : cases) {
    const QString shown = OneLineName(c.Name);
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(shown.size(), QFileName(c.Name).size()) << c.Name;
    for (QChar ch : shown)
      EXPECT_FALSE(ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line ||
                   ch.category() == QChar::Separator_Paragraph)
          << c.Name;
  }
  // Bytes that are not UTF-8 show as the edit boxes show them.
  EXPECT_EQ(OneLineName("caf\xE9\n.jpg"),
            QFileName("caf\xE9\n.jpg").replace(QChar(u'\n'), QChar(char16_t(0x23CE))));
}

// A format character (one that sets the direction of the text around it, a zero-width space or
// joiner, a byte-order mark, a soft hyphen) would turn the name and its line around or vanish,
// so that "photo\u202Egpj.exe" looks like "photoexe.jpg": each shows as its code in brackets.
TEST(FormKit, NamesOnOneLineShowTheirFormatCharacters) {
  struct TCase {
    std::string Name;
    QString Shown;
  };
  const TCase cases[] = {
      {"photo\u202Egpj.exe", QStringLiteral("photo\u27E8U+202E\u27E9gpj.exe")},
      {"\u202Dltr\u202Aembed\u202Bembed\u202Cpop.jpg",
       QStringLiteral(
           "\u27E8U+202D\u27E9ltr\u27E8U+202A\u27E9embed\u27E8U+202B\u27E9embed\u27E8U+202C\u27E9pop.jpg")},
      {"a\u200Eb\u200Fc\u061Cd",
       QStringLiteral("a\u27E8U+200E\u27E9b\u27E8U+200F\u27E9c\u27E8U+061C\u27E9d")},
      {"\u2066x\u2067y\u2068z\u2069.png",
       QStringLiteral("\u27E8U+2066\u27E9x\u27E8U+2067\u27E9y\u27E8U+2068\u27E9z\u27E8U+2069\u27E9.png")},
      {"sea\u200Bview\u200C\u200D\u2060.jpg",
       QStringLiteral("sea\u27E8U+200B\u27E9view\u27E8U+200C\u27E9\u27E8U+200D\u27E9\u27E8U+2060\u27E9.jpg")},
      {"\uFEFFbom.jpg", QStringLiteral("\u27E8U+FEFF\u27E9bom.jpg")},
      {"Ur\u00ADlaub.jpg", QStringLiteral("Ur\u27E8U+00AD\u27E9laub.jpg")},
      // The rest of the category, beyond the first plane too (a tag character).
      {"x\u2062y\U000E0041.jpg", QStringLiteral("x\u27E8U+2062\u27E9y\u27E8U+E0041\u27E9.jpg")},
      // With a control character and a byte that is not UTF-8 beside it.
      {"a\n\u202E\xE9.jpg", QStringLiteral("a\u23CE\u27E8U+202E\u27E9") + QFileName("\xE9.jpg")},
      // Letters of right-to-left scripts and marks that are letters' own stay as they are.
      {"\u05E9\u05DC\u05D5\u05DD.jpg", QStringLiteral("\u05E9\u05DC\u05D5\u05DD.jpg")},
      {"e\u0301t\u00E9 \U0001F30A.jpg", QStringLiteral("e\u0301t\u00E9 \U0001F30A.jpg")},
  };
  for (const TCase& c : cases) {
    const QString shown = OneLineName(c.Name);
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(OneLineText(QFileName(c.Name)), c.Shown) << c.Name;
    for (uint u : shown.toUcs4()) EXPECT_NE(QChar::category(char32_t(u)), QChar::Other_Format) << c.Name;
  }
}

// The joiners are part of how some words and emoji are written: between two such characters they
// stay; beside a Latin letter, a space or at an end they would only hide themselves.
TEST(FormKit, JoinersStayWhereTheyJoinTheWriting) {
  const std::string kept[] = {
      "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645.jpg",  // a Persian word
      "\u0915\u094D\u200D\u0937.jpg",                          // a Devanagari half form
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 beach.jpg",  // an emoji family
  };
  for (const std::string& name : kept) EXPECT_EQ(OneLineName(name), QFileName(name)) << name;
  struct TCase {
    std::string Name;
    QString Shown;
  };
  const TCase shown[] = {
      {"pa\u200Cris.jpg", QStringLiteral("pa\u27E8U+200C\u27E9ris.jpg")},
      {"\u200D\u0645.jpg", QStringLiteral("\u27E8U+200D\u27E9\u0645.jpg")},
      {"\u0645\u200D", QStringLiteral("\u0645\u27E8U+200D\u27E9")},
      {"\u0645 \u200C\u0645", QStringLiteral("\u0645 \u27E8U+200C\u27E9\u0645")},
      {"\u0645\u200C\u200C\u0645", QStringLiteral("\u0645\u27E8U+200C\u27E9\u27E8U+200C\u27E9\u0645")},
  };
  for (const TCase& c : shown) EXPECT_EQ(OneLineName(c.Name), c.Shown) << c.Name;
}

TEST(FormKit, ControlsAreNamedUnderTheirParentWithTheirText) {
  QWidget parent;
  struct TCase {
    QWidget* Control;
    const char* Name;
    QString Text;
  };
  QPushButton* link = Link(&parent, "HelpLink", "Справка");
  const TCase cases[] = {
      {Button(&parent, "OkButton", "OK"), "OkButton", QStringLiteral("OK")},
      {Label(&parent, "Label1", "Шрифт:"), "Label1", QStringLiteral("Шрифт:")},
      {Check(&parent, "ShadowBox", "Показывать тень"), "ShadowBox", QStringLiteral("Показывать тень")},
      {ToolButton(&parent, "BoldBtn", QStringLiteral("Ж")), "BoldBtn", QStringLiteral("Ж")},
      {link, "HelpLink", QStringLiteral("Справка")},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Control->objectName().toStdString(), c.Name);
    EXPECT_EQ(c.Control->parentWidget(), &parent) << c.Name;
    EXPECT_EQ(c.Control->property("text").toString(), c.Text) << c.Name;
  }
  EXPECT_TRUE(link->isFlat());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

  QComboBox* combo = Combo(&parent, "QualityBox", {"Высокое", "Среднее"});
  EXPECT_EQ(combo->objectName(), QStringLiteral("QualityBox"));
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Среднее"));
  QSpinBox* spin = SpinBox(&parent, "HeightEdit", 8, 200);
  EXPECT_EQ(spin->objectName(), QStringLiteral("HeightEdit"));
  EXPECT_EQ(spin->minimum(), 8);
  EXPECT_EQ(spin->maximum(), 200);
}

TEST(FormKit, RowsPutEachCaptionBeforeItsField) {
  QWidget parent;
  auto* grid = new QGridLayout(&parent);
  QComboBox* codec = Combo(&parent, "CodecBox");
  QComboBox* rate = Combo(&parent, "RateBox");
  AddRows(*grid, &parent, {{"Label4", "Кодек:", codec}, {"Label5", "Частота кадров:", rate}});
  ASSERT_EQ(grid->rowCount(), 2);
  const struct {
    int Row;
    const char* Caption;
    QWidget* Field;
  } rows[] = {{0, "Кодек:", codec}, {1, "Частота кадров:", rate}};
  for (const auto& r : rows) {
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(r.Row, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(r.Caption));
    EXPECT_EQ(grid->itemAtPosition(r.Row, 1)->widget(), r.Field);
  }
  EXPECT_EQ(grid->itemAtPosition(0, 0)->widget()->objectName(), QStringLiteral("Label4"));
}

TEST(FormKit, ColoursCrossIntoQtAndBack) {
  const struct {
    TColor Ours;
    QColor Qt;
  } cases[] = {{clBlack, QColor(0, 0, 0)},
               {clRed, QColor(255, 0, 0)},
               {clBlue, QColor(0, 0, 255)},
               {TColor(0x00336699), QColor(0x99, 0x66, 0x33)},
               {clBtnFace, QColor::fromRgb(Color32FromWin(clBtnFace))}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToQColor(c.Ours), c.Qt) << std::hex << c.Ours;
    EXPECT_EQ(ToQColor(c.Ours).alpha(), 255);
    EXPECT_EQ(FromQColor(c.Qt), c.Ours == clBtnFace ? ColorToRGB(clBtnFace) : c.Ours) << std::hex << c.Ours;
  }
}
