/*
 * Wraps Win32 handles and COM state in move-only owners that undo their one call in the
 * destructor. UniqueResource takes a traits type naming the empty value, the validity test and the
 * matching close call, and the aliases pair each handle kind with its traits. WindowDc,
 * SelectedObject and ComInit each reverse one call; ComPtr owns one interface reference. Owners in
 * one scope are destroyed in reverse order of declaration, which matters when one depends on
 * another.
 */
#pragma once
// Owners for Win32 resources. Copy is deleted, move transfers ownership, and
// the destructor releases whatever is still held, so no early return leaks.
#include <windows.h>
#include <objbase.h>

#include <utility>

// Traits must provide static Invalid(), IsValid(T) and Close(T); Close is called only on values
// IsValid accepts, so a failed create result is never closed.
template <typename T, typename Traits>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(T value) : value_(value) {}
  ~UniqueResource() { Reset(); }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  T Get() const { return value_; }
  explicit operator bool() const { return Traits::IsValid(value_); }
  // The caller now owns the returned value and must close it; this owner is left holding the
  // invalid value.
  T Release() { return std::exchange(value_, Traits::Invalid()); }
  // The new value must not be the one already held, since the held one is closed first.
  void Reset(T value = Traits::Invalid()) {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = value;
  }
  // For out-parameters of create functions: releases the old value first.
  T* Put() {
    // Closing first means reusing one owner for a second create call does not leak the first
    // handle.
    Reset();
    return &value_;
  }

 private:
  T value_ = Traits::Invalid();
};

// Kernel and file traits both reject null and INVALID_HANDLE_VALUE; they differ only in Invalid(),
// the value a default-constructed owner holds and Release leaves behind.
struct KernelHandleTraits {  // CreateMutex, CreateThread, CreateEvent, OpenProcess...
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile returns INVALID_HANDLE_VALUE on failure
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { FindClose(h); }
};
struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY k) { return k != nullptr; }
  static void Close(HKEY k) { RegCloseKey(k); }
};
template <typename G>
struct GdiObjectTraits {
  static G Invalid() { return nullptr; }
  static bool IsValid(G g) { return g != nullptr; }
  static void Close(G g) { DeleteObject(g); }
};
struct IconTraits {
  static HICON Invalid() { return nullptr; }
  static bool IsValid(HICON h) { return h != nullptr; }
  static void Close(HICON h) { DestroyIcon(h); }
};
struct MenuTraits {
  static HMENU Invalid() { return nullptr; }
  static bool IsValid(HMENU h) { return h != nullptr; }
  static void Close(HMENU h) { DestroyMenu(h); }
};
struct MemoryDcTraits {  // CreateCompatibleDC
  static HDC Invalid() { return nullptr; }
  static bool IsValid(HDC h) { return h != nullptr; }
  static void Close(HDC h) { DeleteDC(h); }
};
struct ModuleTraits {  // LoadLibrary
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
struct HookTraits {
  static HHOOK Invalid() { return nullptr; }
  static bool IsValid(HHOOK h) { return h != nullptr; }
  static void Close(HHOOK h) { UnhookWindowsHookEx(h); }
};

using UniqueHandle = UniqueResource<HANDLE, KernelHandleTraits>;
using UniqueFile = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueFind = UniqueResource<HANDLE, FindHandleTraits>;
using UniqueRegKey = UniqueResource<HKEY, RegKeyTraits>;
using UniqueBitmap = UniqueResource<HBITMAP, GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<HBRUSH, GdiObjectTraits<HBRUSH>>;
using UniqueFont = UniqueResource<HFONT, GdiObjectTraits<HFONT>>;
using UniquePen = UniqueResource<HPEN, GdiObjectTraits<HPEN>>;
using UniqueRegion = UniqueResource<HRGN, GdiObjectTraits<HRGN>>;
using UniqueIcon = UniqueResource<HICON, IconTraits>;
using UniqueMenu = UniqueResource<HMENU, MenuTraits>;
using UniqueMemoryDc = UniqueResource<HDC, MemoryDcTraits>;
using UniqueModule = UniqueResource<HMODULE, ModuleTraits>;
using UniqueHook = UniqueResource<HHOOK, HookTraits>;

// GetDC / ReleaseDC pair.
class WindowDc {
 public:
  // GetDC can return null; the destructor then releases nothing, so callers should check Get().
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// SelectObject with the previous object restored on scope exit.
class SelectedObject {
 public:
  // Deleting the selected object must wait until this guard has put the old one back: declare the
  // object's owner before the guard.
  SelectedObject(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~SelectedObject() {
    // On failure SelectObject returns null or HGDI_ERROR and replaced nothing, so nothing is
    // restored.
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// CoInitialize / CoUninitialize, balanced only when initialisation succeeded.
class ComInit {
 public:
  // S_FALSE (already initialised on this thread) counts as success and is balanced too;
  // RPC_E_CHANGED_MODE, from a thread already in the other model, fails and is not.
  explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
  ~ComInit() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  bool Ok() const { return SUCCEEDED(hr_); }
  HRESULT Result() const { return hr_; }

 private:
  HRESULT hr_;
};

// Minimal COM smart pointer: AddRef on copy-in is never needed here, so only
// adoption (Put / Attach) and move exist.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  I* Get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The held interface is released first, so the pointer given to a create or QueryInterface call
  // starts out null.
  I** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Adopts a reference without AddRef; the caller's reference now belongs to this object.
  void Attach(I* p) {
    Reset();
    p_ = p;
  }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  I* p_ = nullptr;
};
