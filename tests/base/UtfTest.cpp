/*
 * Checks the UTF-8 and UTF-16 converters. Valid text round-trips both ways. Invalid UTF-8 becomes
 * U+FFFD per maximal invalid subpart, and unpaired surrogates become U+FFFD on the way to UTF-8.
 * It also covers the ASCII-only case helpers and, on Windows, the wide-string wrappers.
 */
#include <gtest/gtest.h>

#include "base/Utf.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf, ConvertsBothWays) {
  // The embedded-NUL case is built with explicit lengths, so neither string is cut at its first
  // zero.
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "C:\\Pictures\\a.jpg", u"C:\\Pictures\\a.jpg"},
      {"latin", "Fj\xC3\xA4llsj\xC3\xB6n.jpg", u"Fj\u00E4llsj\u00F6n.jpg"},
      {"cjk", "\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91.png", u"\u5915\u713C\u3051.png"},
      {"astral", "\xF0\x9F\x8C\x85", u"\U0001F305"},  // outside the basic plane: a surrogate pair
      {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // Every valid case must also pass IsValidUtf8, which ties the validator to what the converter
  // accepts.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    EXPECT_TRUE(IsValidUtf8(c.utf8)) << c.name;
  }
}

// A well-started but truncated sequence yields one U+FFFD. Overlong forms, encoded surrogates and
// values above U+10FFFF are refused at their lead byte, so each of their bytes yields its own
// replacement.
TEST(Utf, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  const struct {
    const char* name;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
      {"truncated 3-byte", "\xE5\xA4", u"\uFFFD"},
      {"truncated then ascii", "\xE5\xA4Z", u"\uFFFDZ"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong 3-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"latin-1 byte", "Fj\xE4llsj\xF6n", u"Fj\uFFFDllsj\uFFFDn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.name;
    EXPECT_FALSE(IsValidUtf8(c.in)) << c.name;
  }
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // a real U+FFFD is valid
}

TEST(Utf, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83C))), "\xEF\xBF\xBD");          // high at the end
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDF05), u'x'}), "\xEF\xBF\xBDx");       // lone low
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83C), u'x'}), "\xEF\xBF\xBDx");       // high then BMP
}

// These helpers fold ASCII letters only, and an empty needle always counts as contained.
TEST(Utf, AsciiCaseHelpers) {
  EXPECT_TRUE(ContainsAsciiNoCase("xxBACKLUMEyy", "Backlume"));
  EXPECT_TRUE(ContainsAsciiNoCase("abc", ""));
  EXPECT_FALSE(ContainsAsciiNoCase("Backlum", "backlume"));
  EXPECT_TRUE(EqualsAsciiNoCase("A.JPG", "a.jpg"));
  EXPECT_FALSE(EqualsAsciiNoCase("a.jpg", "a.jpeg"));
  EXPECT_EQ(ToLowerAscii("AbC\xC3\x84"), "abc\xC3\x84");  // non-ASCII bytes untouched
}

#ifdef _WIN32
TEST(Utf, WideConvertersMatchTheSystem) {
  const std::string name = "\xE5\xA4\x95\xE7\x84\xBC\xE3\x81\x91 \xF0\x9F\x8C\x85.png";
  std::wstring w = ToWide(name);
  EXPECT_EQ(w, L"\u5915\u713C\u3051 \U0001F305.png");
  EXPECT_EQ(ToUtf8(w), name);
  // A null wide pointer converts to an empty string rather than failing.
  EXPECT_EQ(ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(ToWide(""), L"");
}
#endif

}  // namespace
