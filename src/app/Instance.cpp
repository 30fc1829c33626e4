#include <windows.h>

#include "app/AppGlobals.h"
#include "app/Instance.h"
#include "base/Utf.h"
#include "base/WinOwners.h"

HANDLE g_instanceMutex = nullptr;

bool IsAnotherInstanceRunning() {
  std::wstring name = ToWide(kAppName);
  HANDLE created = CreateMutexW(nullptr, TRUE, name.c_str());
  if (!created || GetLastError() != ERROR_ALREADY_EXISTS) {
    g_instanceMutex = created;  // ours now (or none when creation failed)
    return false;
  }
  CloseHandle(created);
  UniqueHandle existing(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
  if (!existing) return false;
  // A shutting-down instance releases the mutex; a start right after it waits.
  DWORD wait = WaitForSingleObject(existing.Get(), 15000);
  // An abandoned mutex means the other instance died while we waited: it is
  // ours now and nobody else runs, so start normally instead of handing over
  // to a window that no longer exists.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return true;
  existing.Reset();
  g_instanceMutex = CreateMutexW(nullptr, TRUE, name.c_str());
  return false;
}

