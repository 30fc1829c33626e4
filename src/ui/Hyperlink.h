#pragma once
// Tooltips and link-style static controls, applied to existing dialog
// controls through window properties and procedure replacement, so the
// templates need no special control class.
#include <windows.h>

#include <cstddef>
#include <vector>

// A tooltip window for `control` showing `text` (which must outlive the
// tooltip). The caller owns the returned window and destroys it with its
// dialog; null when creation failed.
HWND AddToolTip(HWND control, const wchar_t* text);

struct ToolTipText {
  int id;
  const wchar_t* text;
};

// The tooltips of one dialog, made from its table of control ids and texts
// (the table must outlive them). The dialog destroys them in WM_DESTROY.
class DialogToolTips {
 public:
  template <size_t N>
  void Create(HWND dialog, const ToolTipText (&table)[N]) {
    Create(dialog, table, N);
  }
  void Create(HWND dialog, const ToolTipText* table, size_t count);
  void Destroy();

 private:
  std::vector<HWND> windows_;
};

// Turns a static text control into a link: blue text, underlined while the
// pointer is over it, hand cursor, STN_CLICKED to the parent. Returns 1.
// Destroying the control or its parent undoes everything.
int MakeHyperlink(HWND staticControl);
int MakeHyperlink(HWND dialog, int controlId);

// Window property names (exposed for tests).
constexpr const wchar_t* kPropOriginalProc = L"_Hyperlink_Original_Proc_";
constexpr const wchar_t* kPropOriginalFont = L"_Hyperlink_Original_Font_";
constexpr const wchar_t* kPropUnderlineFont = L"_Hyperlink_Underline_Font_";
constexpr const wchar_t* kPropFromStatic = L"_Hyperlink_From_Static_";
constexpr COLORREF kHyperlinkColor = RGB(0, 0, 192);
