/*
 * Tests for MakeHyperlink and AddToolTip, driven by sending window messages directly rather than
 * by real input. Each fixture test builds a visible parent window with three static children that
 * share one Arial font. One procedure replaces the parent's procedure, however many links it
 * holds, and the links are coloured through WM_CTLCOLORSTATIC. Hovering swaps in an underlined
 * font and takes mouse capture, and a click reaches the parent as STN_CLICKED. WM_DESTROY on a
 * link or on the parent undoes every property, font and procedure swap.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "ui/Hyperlink.h"

namespace {

// Click count and control id recorded by ParentProc; SetUp sets g_clicks back to zero for each
// test.
int g_clicks = 0;
int g_clickedId = 0;

// Counts STN_CLICKED notifications and keeps the sender's id from the low word. Everything else
// goes to DefWindowProcW, which sets COLOR_WINDOWTEXT for a plain static's WM_CTLCOLORSTATIC.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == STN_CLICKED) {
    ++g_clicks;
    g_clickedId = LOWORD(wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class HyperlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HyperlinkTestParent";
    // The result is ignored: after the first test the class is already registered, and
    // CreateWindowW uses that registration.
    RegisterClassW(&wc);
    parent = CreateWindowW(L"HyperlinkTestParent", L"links", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
    // Ids run 10, 11, 12, one control 30 pixels below the last; statics[1] is id 11, the id the
    // click and parent-id tests expect.
    for (int i = 0; i < 3; ++i)
      statics[i] = CreateWindowW(L"Static", L"www.quorvex.example", WS_CHILD | WS_VISIBLE, 10, 10 + 30 * i, 200, 20,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(10 + i)), wc.hInstance, nullptr);
    font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, L"Arial");
    // Each static starts with this font so that the tests can check that leaving and destruction
    // restore exactly this handle.
    for (HWND s : statics) SendMessageW(s, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    g_clicks = 0;
  }
  void TearDown() override {
    if (IsWindow(parent)) DestroyWindow(parent);
    DeleteObject(font);
  }
  // Seeds a memory DC with the sentinel colour RGB(1, 2, 3), sends the parent the message a static
  // would send, and returns whatever colour the handler left on the DC. The returned brush is
  // ignored.
  COLORREF TextColourFor(HWND child) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
    COLORREF c = GetTextColor(dc);
    DeleteDC(dc);
    return c;
  }

  HWND parent = nullptr;
  HWND statics[3] = {};
  HFONT font = nullptr;
};

TEST_F(HyperlinkTest, TwoLinksShareOneParentReplacementAndOnlyLinksAreBlue) {
  LONG_PTR originalParentProc = GetWindowLongPtrW(parent, GWLP_WNDPROC);
  EXPECT_EQ(MakeHyperlink(statics[0]), 1);
  LONG_PTR replaced = GetWindowLongPtrW(parent, GWLP_WNDPROC);
  EXPECT_NE(replaced, originalParentProc);
  // Linking a second static by parent and id must reuse the already installed replacement, not
  // wrap it again.
  EXPECT_EQ(MakeHyperlink(parent, 11), 1);
  EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_WNDPROC), replaced);
  // The parent's stored procedure is still the real original, not ours.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropW(parent, kPropOriginalProc)), originalParentProc);

  EXPECT_EQ(TextColourFor(statics[0]), kHyperlinkColor);
  EXPECT_EQ(TextColourFor(statics[1]), kHyperlinkColor);
  // A plain static gets what the dialog's own procedure gives it.
  EXPECT_EQ(TextColourFor(statics[2]), GetSysColor(COLOR_WINDOWTEXT));
  // Static controls send STN_CLICKED only with SS_NOTIFY, so linking must add it.
  EXPECT_TRUE(GetWindowLongPtrW(statics[0], GWL_STYLE) & SS_NOTIFY);
  EXPECT_EQ(GetPropW(statics[0], kPropFromStatic), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetPropW(statics[2], kPropFromStatic), nullptr);
}

TEST_F(HyperlinkTest, HoverUnderlinesAndLeavingRestoresTheFont) {
  HWND link = statics[0];
  MakeHyperlink(link);
  HFONT underline = static_cast<HFONT>(GetPropW(link, kPropUnderlineFont));
  ASSERT_NE(underline, nullptr);
  LOGFONTW lf = {};
  GetObjectW(underline, sizeof lf, &lf);
  EXPECT_TRUE(lf.lfUnderline);

  // The point (5, 5) lies inside the 200 by 20 control, so this counts as entering it.
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), link);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), underline);

  // The first move seen outside the control ends the hover.
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(500, 5));
  EXPECT_NE(GetCapture(), link);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), font);

  // TRUE tells the system the link set the cursor itself.
  EXPECT_EQ(SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
}

TEST_F(HyperlinkTest, ClickNotifiesTheParent) {
  MakeHyperlink(statics[1]);
  // A press and release at the same point inside the control must produce exactly one notification
  // carrying id 11.
  SendMessageW(statics[1], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessageW(statics[1], WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(g_clicks, 1);
  EXPECT_EQ(g_clickedId, 11);
}

TEST_F(HyperlinkTest, DestructionUndoesEverything) {
  HWND link = statics[0];
  LONG_PTR staticProc = GetWindowLongPtrW(link, GWLP_WNDPROC);
  MakeHyperlink(link);
  SendMessageW(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // hovered: underlined font in use
  ReleaseCapture();
  HFONT underline = static_cast<HFONT>(GetPropW(link, kPropUnderlineFont));
  // WM_DESTROY is the first thing DestroyWindow delivers; the cleanup must
  // be complete when it has passed.
  SendMessageW(link, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetWindowLongPtrW(link, GWLP_WNDPROC), staticProc);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), font);
  // GetObjectType returns 0 once a GDI handle has been deleted.
  EXPECT_EQ(GetObjectType(underline), 0u);  // deleted
  for (const wchar_t* prop : {kPropOriginalProc, kPropOriginalFont, kPropUnderlineFont, kPropFromStatic})
    EXPECT_EQ(GetPropW(link, prop), nullptr);

  // The parent's cleanup restores ParentProc and removes the property that stored it.
  SendMessageW(parent, WM_DESTROY, 0, 0);
  EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ParentProc));
  EXPECT_EQ(GetPropW(parent, kPropOriginalProc), nullptr);
}

TEST(ToolTip, AddsOneToolWithTheTextToTheControl) {
  HWND button = CreateWindowW(L"Button", L"OK", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 40, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  static const wchar_t kText[] = L"Save all changes and continue using Backlume";
  HWND tip = AddToolTip(button, kText);
  ASSERT_NE(tip, nullptr);
  wchar_t cls[64] = {};
  GetClassNameW(tip, cls, 64);
  EXPECT_STREQ(cls, TOOLTIPS_CLASSW);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  wchar_t text[128] = {};
  TTTOOLINFOW info = {};
  // The tool is looked up by the button's handle and id 0. wParam gives the text buffer size of
  // 128 characters.
  info.cbSize = TTTOOLINFOW_V1_SIZE;
  info.hwnd = button;
  info.uId = 0;
  info.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&info));
  EXPECT_STREQ(text, kText);
  EXPECT_TRUE(GetWindowLongPtrW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  DestroyWindow(tip);
  DestroyWindow(button);
}

}  // namespace
