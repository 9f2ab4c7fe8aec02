/*
 * Tests for the XML reader and writer, the value helpers and the text encoding helpers. The reader
 * is strict: it refuses attributes, self-closing tags and comments, keeps only the first root and
 * ignores text outside it. Each failed load reports exactly one error. The writer puts kHeader
 * before the tree and adds no layout. Texts that would not read back as written are wrapped in
 * CDATA. Bytes that are not UTF-8 are escaped, so every saved document stays UTF-8. The later
 * tests cover locale-independent numbers, 32-bit and narrower value ranges, and decoding of legacy
 * code pages.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <random>

#include "core/xml/SimploXML.h"
#include "core/xml/SimploXMLUtils.h"
#include "core/xml/TextEncoding.h"
#include "core/xml/XmlValues.h"

using namespace lumetra;

namespace {

// The prefix SaveToString writes before the root element; size checks below subtract it to count
// only the tree.
const std::string kHeader(TSimploXML::kHeader);

// A compact picture of a tree: Name{Text|children...}.
std::string Dump(const TElementDocXML* e) {
  if (!e) return "-";
  std::string s = e->Name + "{" + e->Text;
  for (const auto& c : e->Children) s += "|" + Dump(c.get());
  return s + "}";
}

struct ParseCase {
  const char* input;
  bool ok;
  const char* tree;  // Dump of the root, "-" for an empty document
};

}  // namespace

// The cases fix the reader's text rules. A later non-blank text segment replaces an earlier one
// ("<A>1<B>2</B>3</A>" keeps "3"), while a blank-only one is dropped ("1<B>2</B> " keeps "1").
// Entities stay literal. A CDATA opener of either case joins its content to the text around it. An
// unterminated CDATA is read as plain text starting from "[".
TEST(SimploXML, ParseEdgeCases) {
  const ParseCase cases[] = {
      {"<R><A>1</A><B></B></R>", true, "R{|A{1}|B{}}"},
      {"<A>  x  </A>", true, "A{  x  }"},
      {"<A> </A>", true, "A{}"},
      {"<A></A>", true, "A{}"},
      {"<A>1<B>2</B>3</A>", true, "A{3|B{2}}"},
      {"<A>1<B>2</B> </A>", true, "A{1|B{2}}"},
      {"<A>a&amp;b</A>", true, "A{a&amp;b}"},
      {"<A><![CDATA[x<y]]></A>", true, "A{x<y}"},
      {"<A><![cdata[x<y]]></A>", true, "A{x<y}"},
      {"<A>p<![CDATA[<q>]]>r</A>", true, "A{p<q>r}"},
      {"<A b='1'></A>", false, "-"},
      {"<A/>", false, "-"},
      {"<!-- c --><A></A>", false, "-"},
      {"<A><!-- c --></A>", false, "-"},
      {"<A></A >", false, "-"},
      {"<A></A><B></B>", true, "A{}"},
      {"<A></A>trailing", true, "A{}"},
      {"before<A>x</A>", true, "A{x}"},
      {"no tags at all", true, "-"},
      {"<?xml version=\"1.0\"?><A>v</A>", true, "A{v}"},
      {"<A>?xml is data</A>", true, "A{?xml is data}"},
      {"<A>x<y</A>", false, "-"},
      {"<A><B>", false, "-"},
      {"<A>text", false, "-"},
      {"<A><![CDATA[unterminated</A>", true, "A{[CDATA[unterminated}"},
      {"<a></A>", false, "-"},
      {"</>", true, "-"},
  };
  for (const auto& c : cases) {
    TSimploXML x;
    int errors = 0;
    // Counts calls per load, so a failure that reported twice, or a success that reported at all,
    // is caught.
    x.OnXMLError = [&](TSimploXML&) { ++errors; };
    EXPECT_EQ(x.LoadFromString(c.input), c.ok) << c.input;
    EXPECT_EQ(Dump(x.GetRoot()), c.tree) << c.input;
    EXPECT_EQ(errors, c.ok ? 0 : 1) << c.input;
  }
  TSimploXML x;
  // An empty string fails, although a non-empty text without tags succeeds with no root.
  EXPECT_FALSE(x.LoadFromString(""));
}

TEST(SimploXML, WritesWithoutEscapingOrLayout) {
  TSimploXML x;
  // An empty document saves as an empty string, with no header.
  EXPECT_EQ(x.SaveToString(), "");
  x.NewDocument("R");
  x.GetRoot()->AddChild("A")->Text = "1";
  x.GetRoot()->AddChild("B");
  x.GetRoot()->Text = "t";
  // The text is written before the children even though it was set after them.
  EXPECT_EQ(x.SaveToString(), kHeader + "<R>t<A>1</A><B></B></R>");
  // Neither "&" nor ">" is escaped on write, which matches the reader keeping "&amp;" literal, so
  // such a text reads back unchanged.
  x.GetRoot()->Children[0]->Text = "a&amp;>b";
  EXPECT_EQ(x.SaveToString(), kHeader + "<R>t<A>a&amp;>b</A><B></B></R>");
}

// FindChildren returns every exact, case-sensitive match in document order; FindChild("name")
// finds only the lower-case element.
TEST(SimploXML, LookupIsExactAndCaseSensitive) {
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString("<R><Name>1</Name><name>2</name><Name>3</Name></R>"));
  const auto found = x.GetRoot()->FindChildren("Name");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->Text, "1");
  EXPECT_EQ(found[1]->Text, "3");
  EXPECT_EQ(x.GetRoot()->FindChild("name")->Text, "2");
  EXPECT_TRUE(x.GetRoot()->FindChildren("NAME").empty());
}

// Each of these texts would not read back as plain text: it holds "<" or "]]>", is blank only (the
// reader would empty it, as "<A> </A>" shows), has blanks at an edge, or holds a line break. The
// writer must choose a form that reads back exactly.
TEST(SimploXML, TextsThatNeedCDataRoundTrip) {
  const std::string texts[] = {"a<b",
                               "<",
                               "x]]>y<z",
                               "]]>",
                               "<![CDATA[",
                               "  ",
                               "\r\n",
                               " lead",
                               "trail ",
                               "?xml tail",
                               "Ёжик <в> тумане & ]]> \r\n ещё"};
  for (const auto& t : texts) {
    TSimploXML x;
    x.NewDocument("R");
    x.GetRoot()->AddChild("A")->Text = t;
    const std::string s = x.SaveToString();
    TSimploXML y;
    ASSERT_TRUE(y.LoadFromString(s)) << s;
    EXPECT_EQ(y.GetRoot()->Children.at(0)->Text, t) << s;
  }
}

// Random trees with awkward texts are written and read back identical.
TEST(SimploXML, RoundTripProperty) {
  // A fixed seed makes every round, and any failure, reproducible.
  std::mt19937 rng(1234);
  const std::vector<std::string> pieces = {"<",     ">", "&",    "]]>",  "\r\n",      "\n",           "Ж",
                                           "слово", " ", "a",    "]]",   "<![CDATA[", "?xml",         "&amp;",
                                           "\t",    "/", "\xE9", "\x80", "\xD0",      "\xEE\xBE\x80", "\xEE"};
  const std::vector<std::string> names = {"A", "B", "Slide", "Object0", "x1"};
  for (int round = 0; round < 200; ++round) {
    TSimploXML x;
    x.NewDocument("Root");
    std::vector<TElementDocXML*> all{x.GetRoot()};
    // Between 1 and 40 elements are added to the root each round.
    const int n = 1 + int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // The parent is drawn from all elements made so far, so trees come out both deep and wide.
      TElementDocXML* parent = all[rng() % all.size()];
      TElementDocXML* e = parent->AddChild(names[rng() % names.size()]);
      const int len = int(rng() % 5);
      for (int k = 0; k < len; ++k) e->Text += pieces[rng() % pieces.size()];
      all.push_back(e);
    }
    const std::string s = x.SaveToString();
    TSimploXML y;
    ASSERT_TRUE(y.LoadFromString(s)) << s;
    EXPECT_EQ(Dump(y.GetRoot()), Dump(x.GetRoot())) << s;
    // A second save of the reread tree must match byte for byte, so the writer's choice of form
    // depends only on the text.
    EXPECT_EQ(y.SaveToString(), s);
    // Pieces such as "\x80" and "\xD0" are not UTF-8 on their own; a valid result shows the writer
    // escaped them.
    EXPECT_TRUE(IsValidUtf8(s)) << s;
  }
}

// A text may hold bytes that are not UTF-8 (the name of a photo from an old archive): the document
// stays UTF-8, every text reads back byte for byte, and the rest of the document is untouched.
TEST(SimploXML, BytesThatAreNotUtf8RoundTripInAUtf8Document) {
  const std::string texts[] = {"caf\xE9 \xFC.jpg", "\x80\x81\x9F", "<\xFC>",
                               "Stra\xDF\x65 \xE4 und Straße ä"};
  for (const std::string& t : texts) {
    TSimploXML x;
    x.NewDocument("R");
    x.GetRoot()->AddChild("A")->Text = t;
    x.GetRoot()->AddChild("B")->Text = "Привет";
    const std::string s = x.SaveToString();
    EXPECT_TRUE(IsValidUtf8(s)) << s;
    // The neighbouring UTF-8 text must appear literally, with no escaping or CDATA.
    EXPECT_NE(s.find("<B>Привет</B>"), std::string::npos) << s;
    TSimploXML y;
    ASSERT_TRUE(y.LoadFromString(s)) << s;
    EXPECT_EQ(y.GetRoot()->Children.at(0)->Text, t) << s;
    EXPECT_EQ(y.GetRoot()->Children.at(1)->Text, "Привет");
  }
}

TEST(SimploXML, DeepNestingAndLongSiblingListsNeedNoStack) {
  // 200000 nested levels would overflow a recursive reader or writer.
  const int depth = 200000;
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString(s));
  // Re-saving adds only the header, so no whitespace or indentation is inserted.
  EXPECT_EQ(x.SaveToString().size(), kHeader.size() + s.size());
  // Builds 200000 opening tags with no closing tags, which must fail.
  std::string unclosed(depth * 3, ' ');
  for (int i = 0; i < depth; ++i) unclosed.replace(size_t(i) * 3, 3, "<a>");
  EXPECT_FALSE(x.LoadFromString(unclosed));

  std::string huge = "<R>";
  // The root plus kMaxElements children is one element more than the bound.
  for (size_t i = 0; i < TSimploXML::kMaxElements; ++i) huge += "<c>";
  EXPECT_FALSE(x.LoadFromString(huge));
  // A failed load leaves no root; the earlier document is not kept.
  EXPECT_EQ(x.GetRoot(), nullptr);

  std::string wide = "<R>";
  for (int i = 0; i < 200000; ++i) wide += "<c>1</c>";
  wide += "</R>";
  ASSERT_TRUE(x.LoadFromString(wide));
  EXPECT_EQ(x.GetRoot()->Children.size(), 200000u);
}

// A document's extent is what the reader counts and the fewest bytes the writer writes: a reader
// takes a document of as many elements as its bound, and the writer stops at a byte bound.
TEST(SimploXML, ExtentAndBoundsAgree) {
  TSimploXML x;
  x.NewDocument("R");
  TElementDocXML* a = x.GetRoot()->AddChild("A");
  a->Text = "1";
  a->AddChild("B")->Text = "x<y";  // written as CDATA: more than its minimum
  x.GetRoot()->AddChild("C");
  const TElementDocXML::TExtent extent = x.GetRoot()->Extent();
  // R, A, B and C make 4 elements.
  EXPECT_EQ(extent.Elements, 4u);
  const std::string text = x.SaveToString();
  // MinBytes counts "x<y" bare, so the saved tree is longer by exactly the length of the CDATA
  // wrapper.
  EXPECT_EQ(extent.MinBytes, text.size() - kHeader.size() - std::string("<![CDATA[]]>").size());

  // Starting from "stale" shows that a successful save replaces the old contents.
  std::string out = "stale";
  EXPECT_TRUE(x.SaveToString(out, text.size()));
  EXPECT_EQ(out, text);
  // One byte below the full size fails and leaves the output empty.
  EXPECT_FALSE(x.SaveToString(out, text.size() - 1));
  EXPECT_EQ(out, "");

  TSimploXML reader;
  // A bound of 4 accepts the 4-element document, and a bound of 3 refuses it.
  for (const std::size_t bound : {std::size_t(4), std::size_t(3)}) {
    reader.MaxElements = bound;
    EXPECT_EQ(reader.LoadFromString(text), bound >= extent.Elements) << bound;
  }
}

TEST(SimploXML, LoadFromFile) {
  TSimploXML x;
  int errors = 0;
  x.OnXMLError = [&](TSimploXML&) { ++errors; };
  // A missing file and a directory each fail, and each reports once.
  EXPECT_FALSE(x.LoadFromFile("/nonexistent/file.qpz"));
  EXPECT_FALSE(x.LoadFromFile("/"));
  EXPECT_EQ(errors, 2);
}

TEST(SimploXMLUtils, TokensAndFilters) {
  // Declarations starting "<?xml" are skipped, including "<?xmlfoo>". Blank-only texts between
  // tags are dropped. Text after the last tag is dropped. "?xml" inside an element is kept as
  // text. That leaves 6 tokens, and tag names are stored without angle brackets.
  const TTagList t = SplitXmlTags("  <?xml v?>\r\n<A> x </A>  <?xmlfoo><B>?xml</B>tail");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_TRUE(t[0].IsTag);
  EXPECT_EQ(t[0].Text, "A");
  EXPECT_FALSE(t[1].IsTag);
  EXPECT_EQ(t[1].Text, " x ");
  EXPECT_EQ(t[2].Text, "/A");
  EXPECT_EQ(t[3].Text, "B");
  EXPECT_FALSE(t[4].IsTag);
  EXPECT_EQ(t[4].Text, "?xml");
  EXPECT_EQ(t[5].Text, "/B");
  // A quoted ">" still ends the tag; the rest is a text that never ends and is dropped.
  const TTagList q = SplitXmlTags("<A b=\">\">");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Text, "A b=\"");
}

struct BoolCase {
  const char* text;
  std::optional<bool> value;
};

TEST(XmlValues, Booleans) {
  // Any readable number other than zero is true ("0,5" included, "0.0" false). "true" and "false"
  // are matched in any case. Blanks around a value are allowed. "yes" and "" are unreadable.
  const BoolCase cases[] = {{"-1", true},       {"0", false},   {"1", true},    {"2", true},
                            {"true", true},     {"TRUE", true}, {"True", true}, {"false", false},
                            {"FaLsE", false},   {"0.0", false}, {"0,5", true},  {"yes", std::nullopt},
                            {"", std::nullopt}, {" 1 ", true}};
  for (const auto& c : cases) EXPECT_EQ(ParseXmlBool(c.text), c.value) << c.text;
  // True is written as "-1", not "1".
  EXPECT_EQ(XmlBoolText(true), "-1");
  EXPECT_EQ(XmlBoolText(false), "0");
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString("<R><A>yes</A><B>TRUE</B></R>"));
  // An unreadable value returns the caller's default, in either direction.
  EXPECT_TRUE(ReadXmlBool(x.GetRoot(), "A", true));
  EXPECT_FALSE(ReadXmlBool(x.GetRoot(), "A", false));
  EXPECT_TRUE(ReadXmlBool(x.GetRoot(), "B", false));
  EXPECT_FALSE(ReadXmlBool(x.GetRoot(), "Missing", false));
}

TEST(XmlValues, RangesOfNarrowFields) {
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString(
      "<R><Big>2147483648</Big><Small>-2147483649</Small><Max>2147483647</Max><W>70000</W><Wneg>-1</Wneg>"
      "<W1>65535</W1><B>258</B><Bneg>-1</Bneg><C>4294967040</C><Cbig>4294967296</Cbig><Cneg>-1</Cneg>"
      "<Junk>12abc</Junk><Hex>$FF</Hex><Huge>99999999999999999999</Huge></R>"));
  const auto* r = x.GetRoot();
  // Int32, Word and Color32 throw ERangeError outside their range. Byte instead keeps the low 8
  // bits: 258 gives 2 and -1 gives 255.
  EXPECT_THROW(ReadXmlInt32(r, "Big", 0), ERangeError);
  EXPECT_THROW(ReadXmlInt32(r, "Small", 0), ERangeError);
  EXPECT_EQ(ReadXmlInt32(r, "Max", 0), 2147483647);
  EXPECT_THROW(ReadXmlWord(r, "W", 0), ERangeError);
  EXPECT_THROW(ReadXmlWord(r, "Wneg", 0), ERangeError);
  EXPECT_EQ(ReadXmlWord(r, "W1", 0), 65535);
  EXPECT_EQ(ReadXmlByte(r, "B", 0), 2);
  EXPECT_EQ(ReadXmlByte(r, "Bneg", 0), 255);
  EXPECT_EQ(ReadXmlColor32(r, "C", 0), 0xFFFFFF00u);
  EXPECT_THROW(ReadXmlColor32(r, "Cbig", 0), ERangeError);
  EXPECT_THROW(ReadXmlColor32(r, "Cneg", 0), ERangeError);
  // Trailing junk gives the default. A "$" prefix reads hexadecimal ("$FF" is 255). A number too
  // large for 64 bits counts as unreadable.
  EXPECT_EQ(ReadXmlInt32(r, "Junk", 7), 7);
  EXPECT_EQ(ReadXmlInt32(r, "Hex", 7), 255);
  EXPECT_EQ(ReadXmlInt64(r, "Huge", 7), 7);  // unreadable, not a range error
  EXPECT_EQ(ReadXmlInt32(r, "Missing", -5), -5);
}

TEST(XmlValues, NumbersIgnoreTheLocale) {
  // The string returned by setlocale may be overwritten by the next call, so it is copied before
  // the locale is changed and restored at the end.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // Tries comma-decimal locales; if none is installed, the checks still run in the current locale.
  const bool haveComma = std::setlocale(LC_ALL, "ru_RU.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(XmlFloatText(2.0f), "2");
  EXPECT_EQ(XmlFloatText(1.5f), "1.5");
  EXPECT_EQ(XmlFloatText(0.1f), "0.1");
  EXPECT_EQ(XmlIntText(-1234567890123LL), "-1234567890123");
  EXPECT_DOUBLE_EQ(*ParseXmlFloat("1.5"), 1.5);
  // Both "." and "," are accepted as the decimal separator; nan, inf and a second point are
  // refused.
  EXPECT_DOUBLE_EQ(*ParseXmlFloat("1,5"), 1.5);
  EXPECT_FALSE(ParseXmlFloat("nan"));
  EXPECT_FALSE(ParseXmlFloat("inf"));
  EXPECT_FALSE(ParseXmlFloat("1.5.2"));
  TSimploXML x;
  ASSERT_TRUE(x.LoadFromString("<R><A>2,25</A><B>1e39</B></R>"));
  EXPECT_FLOAT_EQ(ReadXmlFloat(x.GetRoot(), "A", 0), 2.25f);
  // 1e39 is beyond the float range, so the default 1.0 is returned.
  EXPECT_FLOAT_EQ(ReadXmlFloat(x.GetRoot(), "B", 1.0f), 1.0f);  // beyond a single
  std::setlocale(LC_ALL, saved.c_str());
  (void)haveComma;
}

TEST(XmlValues, LineBreaksBecomeCrLf) {
  // A lone "\n", a lone "\r" and "\r\n" each become one "\r\n". "\n\r" is two breaks, so "d\n\r"
  // becomes "d\r\n\r\n".
  EXPECT_EQ(NormalizeLineBreaks("a\nb\rc\r\nd\n\r"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(TextEncoding, LegacyBytesAreDecoded) {
  EXPECT_TRUE(IsValidUtf8("Море"));
  EXPECT_FALSE(IsValidUtf8("\xCC\xEE\xF0\xE5"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_EQ(DecodeFileText("Море"), "Море");
  EXPECT_EQ(LegacyToUtf8("\xCC\xEE\xF0\xE5", "CP1251"), "Море");
  EXPECT_EQ(LegacyToUtf8("Caf\xE9", "CP1252"), "Café");
}

// Bytes that are not UTF-8 cross a UTF-8 text as private-use code points U+EF80..U+EFFF and come
// back unchanged; text that is UTF-8 already is not touched, unless it holds such a code point
// itself, which is then escaped too so that it comes back as it was.
TEST(TextEncoding, StrayBytesEscapeAndComeBack) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Escaped;
  };
  const TCase cases[] = {
      {"ascii", "plain.jpg", "plain.jpg"},
      {"utf8", "Straße Привет 旅行 😀", "Straße Привет 旅行 😀"},
      {"latin1", "caf\xE9 \xFC.jpg", "caf\uEFE9 \uEFFC.jpg"},
      {"c1 range", "\x80\x85\x9F", "\uEF80\uEF85\uEF9F"},
      {"cut short", "a\xD0", "a\uEFD0"},
      {"overlong", "\xC0\xAF", "\uEFC0\uEFAF"},
      {"surrogate", "\xED\xA0\x80", "\uEFED\uEFA0\uEF80"},
      {"escape itself", "\uEF80\uEFFF", "\uEFEE\uEFBE\uEF80\uEFEE\uEFBF\uEFBF"},
      {"next to escapes", "\uEE80\uF000", "\uEE80\uF000"},
      {"mixed", "Köln \xE9\uEFE9", "Köln \uEFE9\uEFEE\uEFBF\uEFA9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string escaped = EscapeStrayBytes(c.Bytes);
    EXPECT_EQ(escaped, c.Escaped);
    EXPECT_TRUE(IsValidUtf8(escaped));
    EXPECT_EQ(UnescapeStrayBytes(escaped), c.Bytes);
  }
  // Every byte, alone and after a lead byte that waits for it.
  for (int b = 0; b < 256; ++b) {
    // The second string puts each byte after the lead byte E2 and before "x", covering a
    // continuation byte that completes or breaks a sequence.
    for (const std::string& bytes : {std::string(1, char(b)), "\xE2" + std::string(1, char(b)) + "x"}) {
      const std::string escaped = EscapeStrayBytes(bytes);
      EXPECT_TRUE(IsValidUtf8(escaped)) << b;
      EXPECT_EQ(UnescapeStrayBytes(escaped), bytes) << b;
    }
  }
  // A legacy text, once decoded, holds no escape: it reads as it did.
  for (const char* page : {"CP1250", "CP1251", "CP1252"}) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    const std::string decoded = LegacyToUtf8(all, page);
    // Decoded legacy text never falls in the escape range, so unescaping leaves it alone.
    EXPECT_EQ(UnescapeStrayBytes(decoded), decoded) << page;
  }
}

// A file that is not UTF-8 is one in the legacy code page, even where the only name in it holds
// a pair of bytes that reads as a UTF-8 character ("МЁД" is CC A8 C4 in code page 1251).
TEST(TextEncoding, FilesAreUtf8OrLegacy) {
  struct TCase {
    const char* Name;
    std::string File;
    std::string Read;
  };
  // Sets process-wide state that DecodeFileText reads for any file that is not valid UTF-8.
  SetLegacyCodePage("CP1251");
  const TCase cases[] = {
      {"utf8", "Привет, мир: caf\uEFE9", "Привет, мир: caf\uEFE9"},
      {"cp1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "Привет, мир"},
      {"cp1251 with a pair that reads as utf8", "\xD2\xBB \xEC\xE8\xF0 \xC4\xE0", "Т» мир Да"},
      {"a short name", "<F>\xCC\xA8\xC4.jpg</F>", "<F>МЁД.jpg</F>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeFileText(c.File), c.Read);
  }
}
