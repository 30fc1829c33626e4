/*
 * Exercises the playlist reader from raw bytes to the entry list. DecodePlaylistText turns the
 * bytes into UTF-8 text with LF line ends. ParsePlaylistText then picks a format from the path's
 * extension and joins relative entries to the playlist's folder. The helpers it relies on are each
 * tested alone: entity decoding, file URI conversion, case-blind search and extension checks. Most
 * tests walk a table of cases and stream each case's name or input into the failure message.
 * Fixture files go through ReadFixture, and the last test feeds percent-escaped m3u lines with a
 * stubbed existence check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagelist/Playlist.h"
#include "imagelist/TestPlaylists.h"

namespace {

using Entries = std::vector<std::string>;

// One row of the format table: undecoded bytes, the playlist path and the entries expected in
// order; name only labels a failure.
struct ReadCase {
  const char* name;
  const char* path;  // where the playlist "lives"; its folder and extension matter
  std::string bytes;
  Entries expected;
};

TEST(PlaylistRead, FormatsAndPathRule) {
  // For pls, FileN keys give entries in line order rather than by N; they match in any case, allow
  // spaces around the equals sign and need a numeric N. Other keys are dropped, and plain path
  // lines between keys count while # or ; comments and blank lines do not. With no FileN key at
  // all, every non-blank line after the header is an entry, as "FileA=1.jpg" and "#c.jpg" show.
  // The header line is skipped whole and is not required.
  const ReadCase cases[] = {
      {"m3u comments, blank and indented lines", "D:\\lists\\l.m3u",
       "#EXTM3U\n#EXTINF:-1,a\na.jpg\n\n  C:\\x\\b.png\n", {"D:\\lists\\a.jpg", "C:\\x\\b.png"}},
      {"m3u rooted backslash and slash", "D:\\lists\\l.m3u", "\\pics\\c.gif\n/pics/c.gif",
       {"D:\\lists\\pics\\c.gif", "D:\\lists\\pics/c.gif"}},
      {"m3u unc and url unchanged", "D:\\lists\\l.m3u", "\\\\srv\\share\\x.jpg\nhttp://h:80/y.png\n",
       {"\\\\srv\\share\\x.jpg", "http://h:80/y.png"}},
      {"m3u dot segments and trailing spaces stay", "D:\\lists\\l.m3u", "..\\up//a.jpg  \n",
       {"D:\\lists\\..\\up//a.jpg  "}},
      {"m3u spaces-only line is the folder", "D:\\lists\\l.m3u", "   \n", {"D:\\lists\\"}},
      {"m3u duplicates stay", "D:\\l.m3u", "a.jpg\na.jpg\n", {"D:\\a.jpg", "D:\\a.jpg"}},
      {"m3u file uri", "D:\\l.m3u", "file:///C:/Pictures/a%20b.jpg\n", {"C:\\Pictures\\a b.jpg"}},
      {"unknown extension reads as m3u", "D:\\l\\list.txt", "#x\nq.jpg\n", {"D:\\l\\q.jpg"}},
      {"long extension reads as m3u", "D:\\l\\list.m3u8", "q.jpg", {"D:\\l\\q.jpg"}},
      {"no folder in the path", "list.m3u", "q.jpg", {"q.jpg"}},
      {"pls version 2", "D:\\l\\list.PLS",
       "[playlist]\nFile1=a.jpg\nTitle1=a\nFile2 = b.jpg\nNumberOfEntries=2\nVersion=2",
       {"D:\\l\\a.jpg", "D:\\l\\b.jpg"}},
      {"pls version 2 takes line order and any case", "D:\\l\\x.pls",
       "[Playlist]\nfile2=two.jpg\nFILE1=one.jpg\nlength1=3\nFile3\nversion=2\n",
       {"D:\\l\\two.jpg", "D:\\l\\one.jpg"}},
      {"pls version 1 takes every line", "D:\\l\\x.pls", "[playlist]\nNumberOfEntries=2\n#c.jpg\n",
       {"D:\\l\\NumberOfEntries=2", "D:\\l\\#c.jpg"}},
      {"pls keys count with the version marker far from the end", "D:\\l\\x.pls",
       "[playlist]\nVersion=2\nFile1=a.jpg\nTitle1=a long title\n", {"D:\\l\\a.jpg"}},
      {"pls keys count without any version marker", "D:\\l\\x.pls",
       "[playlist]\nNumberOfEntries=2\nFile1=a.jpg\nTitle1=A\nLength1=3\nfile2 = C:\\b.png\n",
       {"D:\\l\\a.jpg", "C:\\b.png"}},
      {"pls plain path among keys counts, comments do not", "D:\\l\\x.pls",
       "[playlist]\nFile1=a.jpg\n# a note\n; another\n  \nextra.jpg\nTitle1=x\n", {"D:\\l\\a.jpg", "D:\\l\\extra.jpg"}},
      {"pls a key-like name is no key", "D:\\l\\x.pls", "[playlist]\nFileA=1.jpg\nfiles.jpg\n",
       {"D:\\l\\FileA=1.jpg", "D:\\l\\files.jpg"}},
      {"pls classic Mac line ends", "D:\\l\\x.pls", "[playlist]\rFile1=a.jpg\rTitle1=a\rNumberOfEntries=1\rVersion=2",
       {"D:\\l\\a.jpg"}},
      {"m3u classic Mac line ends", "D:\\lists\\l.m3u", "#EXTM3U\r#EXTINF:-1,a\ra.jpg\r\rC:\\x\\b.png\r",
       {"D:\\lists\\a.jpg", "C:\\x\\b.png"}},
      {"m3u mixed line ends", "D:\\l.m3u", "a.jpg\r\nb.jpg\nc.jpg\rd.jpg", {"D:\\a.jpg", "D:\\b.jpg", "D:\\c.jpg", "D:\\d.jpg"}},
      {"pls character after the header skipped whole", "D:\\l\\x.pls", "[playlist]\xC3\xB2\nq.jpg\n",
       {"D:\\l\\q.jpg"}},
      {"pls without section header", "D:\\l\\x.pls", "File1=C:\\a.jpg\nVersion=2", {"C:\\a.jpg"}},
      {"b4s file prefix, entity, rooted path", "D:\\l\\x.b4s",
       "<entry Playstring=\"file:C:\\m\\x&apos;s.jpg\"/><entry playstring=\" file: \\c\\y.png\"/>",
       {"C:\\m\\x's.jpg", "D:\\l\\c\\y.png"}},
      {"bpl reads as b4s", "D:\\l\\x.bpl", "<e Playstring=\"http://h/p.jpg\"/>", {"http://h/p.jpg"}},
      {"b4s file uri kept whole for conversion", "D:\\l\\x.b4s",
       "<e Playstring=\"file://server/share/a%C3%A4.jpg\"/>", {"\\\\server\\share\\a\xC3\xA4.jpg"}},
      {"asx every href counts", "D:\\l\\x.asx",
       "<ASX><MOREINFO HREF=\"http://info/\"/><ENTRY><REF HREF = \"a.jpg\"/></ENTRY></ASX>",
       {"http://info/", "D:\\l\\a.jpg"}},
      {"asx value up to the end of the text", "D:\\l\\x.asx", "<ref href=\"C:\\x.jpg", {"C:\\x.jpg"}},
      {"asx key without quote ends the scan", "D:\\l\\x.asx", "<ref href=a.jpg>", {}},
      {"wpl two media in file order", "D:\\l\\x.wpl",
       "<media src=\"b.jpg\"/><media tid=\"1\"/><media src = \"a.jpg\"/>", {"D:\\l\\b.jpg", "D:\\l\\a.jpg"}},
      {"wpl key needs exactly one space", "D:\\l\\x.wpl", "<media  src=\"b.jpg\"/>", {}},
      {"xml entities beyond the three", "D:\\l\\x.wpl",
       "<media src=\"C:\\R&amp;B\\caf&#233;&#xE9;&lt;1&gt;&nbsp;&quot;.jpg\"/>",
       {"C:\\R&B\\caf\xC3\xA9\xC3\xA9<1> \".jpg"}},
      {"no keys at all", "D:\\l\\x.wpl", "<smil><body/></smil>", {}},
      {"empty file", "D:\\l\\x.m3u", "", {}},
  };
  for (const auto& c : cases) {
    // Decoding first makes every line end LF, which is why the CR-only and mixed rows read like LF
    // files.
    ParsedPlaylist parsed = ParsePlaylistText(DecodePlaylistText(c.bytes, Cp1252ToUtf8), c.path);
    EXPECT_EQ(parsed.entries, c.expected) << c.name;
  }
}

// The extension is compared without case and taken only from the last path component, so
// C:\x.pls\list has none. A missing, unknown or longer extension such as .txt or .m3u8 gives m3u.
TEST(PlaylistRead, FormatCodeFromExtension) {
  const struct {
    const char* path;
    int32_t format;
  } cases[] = {
      {"C:\\l\\a.m3u", kFormatM3u}, {"a.B4S", kFormatB4s}, {"a.Pls", kFormatPls},   {"a.asx", kFormatAsx},
      {"a.wpl", kFormatWpl},        {"a.bpl", kFormatBpl}, {"a.txt", kFormatM3u},   {"a", kFormatM3u},
      {"a.m3u8", kFormatM3u},       {"C:\\x.pls\\list", kFormatM3u},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFromPath(c.path), c.format) << c.path;
  // The second argument replaces m3u as the result for an unknown extension.
  EXPECT_EQ(FormatFromPath("a.xyz", kFormatPls), kFormatPls);
}

// The third argument is only the fallback for unknown extensions, so the .wpl path still selects
// the wpl reader and the src value is taken. Passing false turns entity decoding off, leaving
// &apos; and &amp; as written.
TEST(PlaylistRead, EntitiesOnlyWhenAsked) {
  auto parsed = ParsePlaylistText("<media src=\"x&apos;s&amp;.jpg\"/>", "D:\\x.wpl", kFormatM3u, false);
  EXPECT_EQ(parsed.entries, Entries{"D:\\x&apos;s&amp;.jpg"});
}

// Beyond the noted cases, numeric references stay as written when they are zero, a surrogate, past
// U+10FFFF, digitless or hold a stray character. &#32; decodes to a space and &#128512; to its
// four-byte UTF-8 form.
TEST(PlaylistRead, DecodeEntities) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;apos;", "&apos;"},  // decoded once, never twice
      {"&#38;quot;", "&quot;"},
      {"&APOS;&amp", "&APOS;&amp"},  // case matters; unterminated stays
      {"&#0;&#xD800;&#x110000;&#;&#x;&#12a;", "&#0;&#xD800;&#x110000;&#;&#x;&#12a;"},
      {"&#10;&#x1A;&#31;&#32;", "&#10;&#x1A;&#31; "},  // no control characters in names
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&#0000000065;", "&#0000000065;"},  // absurdly long references are left alone
      {"a&b", "a&b"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

// FileUriToPath returns true and writes the path only for "file:" followed by a slash; otherwise
// the out parameter keeps "untouched". A localhost host in any case is dropped, another host gives
// a UNC path, C| becomes C:, and slashes become backslashes. Escapes decode only if the whole
// decoded name is valid UTF-8, and control-character escapes then stay as written. So in
// "100%25%2" the %25 gives % and the incomplete %2 stays, giving C:\100%%2.
TEST(PlaylistRead, FileUris) {
  const struct {
    const char* in;
    const char* out;  // null: not a file URI
  } cases[] = {
      {"file:///C:/Pictures/a%20b.jpg", "C:\\Pictures\\a b.jpg"},
      {"file://server/share/x.jpg", "\\\\server\\share\\x.jpg"},
      {"FILE://LocalHost/d:/x.jpg", "d:\\x.jpg"},
      {"file:///C|/x.jpg", "C:\\x.jpg"},
      {"file:/C:/x.jpg", "C:\\x.jpg"},
      {"file:////server/share/x.jpg", "\\\\server\\share\\x.jpg"},
      {"file:///C:/%E5%A4%95.png", "C:\\\xE5\xA4\x95.png"},
      {"file:///C:/%E9t%C3%A9.jpg", "C:\\%E9t%C3%A9.jpg"},  // not UTF-8 once decoded: kept as written
      {"file:///C:/a%00b%0A%1a%1F%20.jpg", "C:\\a%00b%0A%1a%1F .jpg"},  // no control characters in names
      {"file:///C:/100%25%2", "C:\\100%%2"},
      {"file:C:\\x.jpg", nullptr},
      {"http://h/x.jpg", nullptr},
  };
  for (const auto& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(FileUriToPath(c.in, path), c.out != nullptr) << c.in;
    EXPECT_EQ(path, c.out ? c.out : "untouched") << c.in;
  }
}

// The marker decoder wraps what it receives, so each row shows which bytes reached the ANSI path.
// A UTF-8 mark forces UTF-8 even with a bad byte, and valid unmarked UTF-8 is kept. A UTF-16 mark
// of either order is converted, with an odd last byte dropped. CR LF and lone CR become LF, so
// "c\r\r\n" gives two breaks.
TEST(PlaylistRead, TextDecoding) {
  const auto marker = [](std::string_view bytes) { return "<ansi:" + std::string(bytes) + ">"; };
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"utf-8 with mark", "\xEF\xBB\xBF" "a\xC3\xA4.jpg", "a\xC3\xA4.jpg"},
      {"utf-8 with mark and a bad byte", "\xEF\xBB\xBF" "a\xE4.jpg", "a\xEF\xBF\xBD.jpg"},
      {"utf-8 without mark", "\xE5\xA4\x95.png", "\xE5\xA4\x95.png"},
      {"utf-16 le", std::string("\xFF\xFE" "a\0\xE4\0\r\0\n\0", 10), "a\xC3\xA4\n"},
      {"utf-16 be, odd byte dropped", std::string("\xFE\xFF\0a\x6F\x22\0", 7), "a\xE6\xBC\xA2"},
      {"ansi goes through the decoder", "Fj\xE4llsj\xF6n.jpg", "<ansi:Fj\xE4llsj\xF6n.jpg>"},
      {"every line end becomes LF", "a\r\nb\rc\r\r\nd\n", "a\nb\nc\n\nd\n"},
      {"ctrl-z ends the text before the encoding is chosen", "a.jpg\n\x1A\xFF\xFE", "a.jpg\n"},
      {"ctrl-z in utf-16", std::string("\xFF\xFEx\0\x1A\0y\0", 8), "x"},
      {"nul ends the text", std::string("a.jpg\0b.jpg", 11), "a.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePlaylistText(c.bytes, marker), c.text) << c.name;
  // Bytes with a cp1252 meaning map to it; one the code page leaves undefined, such as 0x81, keeps
  // its own code point.
  EXPECT_EQ(Cp1252ToUtf8("Fj\xE4llsj\xF6n \x80\x81\x9F"), "Fj\xC3\xA4llsj\xC3\xB6n \xE2\x82\xAC\xC2\x81\xC5\xB8");
}

// Returns the first match position ignoring case, and npos for an empty needle, a needle longer
// than the text or an empty text.
TEST(PlaylistRead, ContainsNoCase) {
  const struct {
    const char* text;
    const char* needle;
    size_t pos;
  } cases[] = {
      {"abcABC", "CA", 2},  {"Version=2", "version=2", 0}, {"abc", "", std::string_view::npos},
      {"ab", "abc", std::string_view::npos}, {"", "a", std::string_view::npos}, {"xxPlayStringxx", "playstring", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsNoCase(c.text, c.needle), c.pos) << c.text << " / " << c.needle;
}

// Image names include the short extensions jp, ti and b; wallpaper accepts every image plus htm
// and html; bitmap only b and bmp. Only the last component's extension counts, so a trailing dot,
// a folder named x.jpg or a longer extension matches nothing.
TEST(PlaylistRead, ExtensionTests) {
  const struct {
    const char* path;
    bool image, wallpaper, bitmap;
  } cases[] = {
      {"a.JPEG", true, true, false},       {"C:\\p\\b.tif", true, true, false},
      {"c.htm", false, true, false},       {"f.html", false, true, false},
      {"d", false, false, false},          {"e.txt", false, false, false},
      {"x.jp", true, true, false},         {"x.ti", true, true, false},
      {"x.b", true, true, true},           {"x.BMP", true, true, true},
      {"x.jpegx", false, false, false},    {"C:\\dir.jpg\\file", false, false, false},
      {"a.", false, false, false},         {"http://h/p.Png", true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsImageFile(c.path), c.image) << c.path;
    EXPECT_EQ(IsWallpaperFile(c.path), c.wallpaper) << c.path;
    EXPECT_EQ(IsBitmapFile(c.path), c.bitmap) << c.path;
  }
}

// Real files written by other programs, checked against what a person reads in them.
TEST(PlaylistRead, KnownFilesByValue) {
  // The name that three fixtures in different encodings must all decode to, so a wrong code page
  // shows up as a mismatch.
  const std::string special =
      "C:\\Music\\\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\xA4" "A \xC3\x87 \xC3\x88\xC3\x89\xC3\x8A\xC3\x8B "
      "\xC3\x8C\xC3\x8D\xC3\x8E\xC3\x8F N \xC3\x92\xC3\x93\xC3\x94\xC3\x95\xC3\xB6  \xC3\x99\xC3\x9A\xC3\x9B\xC3\xBC "
      "\xC3\xA0\xC3\xA1\xC3\xA2\xC3\xA3\xC3\xA4" "a \xC3\xA7 \xC3\xA8\xC3\xA9\xC3\xAA\xC3\xAB \xC3\xAC\xC3\xAD\xC3\xAE"
      "\xC3\xAF n \xC3\xB2\xC3\xB3\xC3\xB4\xC3\xB5\xC3\xB6o \xC3\xB9\xC3\xBA\xC3\xBB\xC3\xBC.mp3";
  const std::string d = "D:\\lists\\";
  const struct {
    const char* file;
    Entries expected;
  } cases[] = {
      {"lizzy-playlist-utf16le-bom.m3u", {"C:\\Music\\SampleMusic.mp3", special}},
      {"lizzy-playlist-utf16be-bom.m3u", {"C:\\Music\\SampleMusic.mp3", special}},
      {"lizzy-playlist-iso-8859-1.m3u", {"C:\\Music\\SampleMusic.mp3", special}},
      {"lizzy-playlist.wpl",
       {"D:\\Muzyka\\Eurowizja\\Eurowizja 2014\\Can-linn & Kasey Smith - Heartbeat(Irlandia).mp3",
        "D:\\Muzyka\\Eurowizja\\Eurowizja 2014\\Elaiza - Is It Right.mp3"}},
      {"lizzy-test02.wpl",
       {"\\\\server\\vol\\music\\Classical\\Bach\\OrganWorks\\cd03\\track01.mp3",
        "\\\\server\\vol\\music\\Classical\\Bach\\OrganWorks\\cd03\\track02.mp3",
        "\\\\server\\vol\\music\\Classical\\Bach\\OrganWorks\\cd03\\track03.mp3"}},
      {"lizzy-test02.b4s",
       {"C:\\Music\\mp3\\Mixes\\Chuck & Roll - Soul Factory.mp3",
        "C:\\Music\\mp3\\Mixes\\Cardian - 24 Hour Party People.mp3",
        "C:\\Music\\mp3\\Mixes\\Spesh - Digweed Kiss100FM (04-05-2002).mp3", "http://198.81.31.133:80/stream/1"}},
      {"lizzy-test01.b4s",
       {"E:\\fresh dls\\Modern Rock - March 2003\\(modern rock march 2003)-08-system of a down-i-e-a-i-a-i-o.mp3",
        d + "CARDS\\Albums\\normal\\Led Zeppelin - Houses Of The Holy\\Led Zeppelin - Houses Of The Holy - 03 - "
            "Over The Hills And Far Away.mp3"}},
      {"lizzy-test02.asx", {"mms://windowsmediaserver/path/yourfile.asf"}},
      {"atl-playlist.asx",
       {d + "$PATH\\FLAC\\empty.flac", d + "$PATH\\FLAC\\flac.flac", d + "$PATH\\MID\\ROQ.MID",
        d + "$PATH\\MP3\\01 - Title Screen_pic.mp3", "http://uk3.internet-radio.com:8405/live"}},
      {"lizzy-test01.pls",
       {d + "Alternative\\everclear - SMFTA.mp3", d + "Comedy\\Weird Al - Everything You Know Is Wrong.mp3",
        d + "Weird Al - This Is The Life.mp3", "http://www.site.com/~user/gump.mp3",
        "http://www.site.com:8000/listen.pls"}},
      // Keys without a version line: every entry, and nothing of the keys around it.
      {"lizzy-test04.pls", {"http://itsreggae.com:8004/"}},
      {"lizzy-test05.pls",
       {d + "fs/My Music/Eloy/02 Journey into 1358.mp3", "http://some.website.com/music.mp3", d + "any url to file"}},
      {"lizzy-test03-cr-only.m3u",
       {d + "Alternative\\everclear_SMFTA.mp3", d + "Comedy\\Weird_Al_Everything_You_Know_Is_Wrong.mp3",
        d + "Weird_Al_This_Is_The_Life.mp3", "http://www.site.com/~user/gump.mp3",
        "http://www.site.com:8000/listen.pls"}},
  };
  for (const auto& c : cases) {
    std::string bytes;
    ASSERT_TRUE(ReadFixture(c.file, bytes)) << c.file;
    ParsedPlaylist parsed = ParsePlaylistText(DecodePlaylistText(bytes, Cp1252ToUtf8), d + c.file);
    EXPECT_EQ(parsed.entries, c.expected) << c.file;
  }
  // 19 numbered lower-case "file" keys among title and genre keys, comment
  // lines and no version line.
  std::string bytes;
  ASSERT_TRUE(ReadFixture("totem-missing-items.pls", bytes));
  ParsedPlaylist parsed = ParsePlaylistText(DecodePlaylistText(bytes, Cp1252ToUtf8), d + "radio.pls");
  ASSERT_EQ(parsed.entries.size(), 19u);
  EXPECT_EQ(parsed.entries.front(), "http://network.absoluteradio.co.uk/core/audio/ogg/live.pls?service=vr");
  EXPECT_EQ(parsed.entries.back(), "http://www.kwur.com/icecast/kwurogg.m3u");
  for (const std::string& e : parsed.entries) EXPECT_EQ(e.rfind("http://", 0), 0u) << e;
}

// A plain m3u line with a percent escape is decoded only when a FileExists check is given, the
// name as written does not exist and the decoded one does. The decoded bytes must also be valid
// UTF-8 free of control characters. URLs and pls keys stay encoded.
TEST(PlaylistRead, PercentEncodedM3uLines) {
  using Files = std::vector<std::string>;
  const std::string spring = "C:\\p\\\xE6\x98\xA5.jpg";  // U+6625
  const struct {
    const char* name;
    const char* path;
    const char* line;
    Files existing;
    const char* expected;
  } cases[] = {
      {"space decoded when only the decoded name exists", "D:\\l\\l.m3u", "a%20b.jpg", {"D:\\l\\a b.jpg"},
       "D:\\l\\a b.jpg"},
      {"utf-8 bytes decoded", "D:\\l\\l.m3u", "C:\\p\\%E6%98%A5.jpg", {spring}, spring.c_str()},
      {"the name as written wins", "D:\\l\\l.m3u", "a%20b.jpg", {"D:\\l\\a%20b.jpg", "D:\\l\\a b.jpg"},
       "D:\\l\\a%20b.jpg"},
      {"a real percent sign", "D:\\l\\l.m3u", "100% sure.jpg", {"D:\\l\\100% sure.jpg"}, "D:\\l\\100% sure.jpg"},
      {"neither exists: as written", "D:\\l\\l.m3u", "a%20b.jpg", {}, "D:\\l\\a%20b.jpg"},
      {"not UTF-8 once decoded: as written", "D:\\l\\l.m3u", "%E9t%C3%A9.jpg", {"D:\\l\\\xE9t\xC3\xA9.jpg"},
       "D:\\l\\%E9t%C3%A9.jpg"},
      {"control characters stay escaped", "D:\\l\\l.m3u", "a%0Ab.jpg", {"D:\\l\\a\nb.jpg"}, "D:\\l\\a%0Ab.jpg"},
      {"web addresses stay encoded", "D:\\l\\l.m3u", "http://h/a%20b.jpg", {"http://h/a b.jpg"},
       "http://h/a%20b.jpg"},
      {"only plain m3u lines", "D:\\l\\l.pls", "[playlist]\nFile1=a%20b.jpg\nVersion=2", {"D:\\l\\a b.jpg"},
       "D:\\l\\a%20b.jpg"},
  };
  for (const auto& c : cases) {
    // The callback sees the entry already joined to the playlist folder and reports true only for
    // names listed in the row.
    const FileExists exists = [&](const std::string& p) {
      return std::find(c.existing.begin(), c.existing.end(), p) != c.existing.end();
    };
    ParsedPlaylist parsed = ParsePlaylistText(c.line, c.path, kFormatM3u, true, exists);
    EXPECT_EQ(parsed.entries, Entries{c.expected}) << c.name;
  }
  // Without a way to ask, nothing is decoded; lines without escapes are never asked about.
  EXPECT_EQ(ParsePlaylistText("a%20b.jpg", "D:\\l.m3u").entries, Entries{"D:\\a%20b.jpg"});
  Files asked;
  // Returning true would change nothing here; the check must not be called at all for lines with
  // no escape.
  ParsePlaylistText("plain.jpg\nC:\\x y.png\n", "D:\\l.m3u", kFormatM3u, true, [&](const std::string& p) {
    asked.push_back(p);
    return true;
  });
  EXPECT_TRUE(asked.empty());
}

}  // namespace
