#pragma once
// The machine-wide record of every user's data folder
// (HKEY_LOCAL_MACHINE\Software\Quorvex\Backlume\AppData) and the two
// maintenance modes that work on it.
#include <functional>
#include <string>
#include <vector>

void RecordDataFolder(const std::string& folder);
// Deletes everything inside folder; the folder itself stays. Never follows a
// junction or symbolic link: the link itself is removed, not its target, and
// a folder that is itself a link is left alone. Works through handles, so a
// folder swapped for a link while it is being deleted is not followed either.
// False only when the folder's contents cannot be listed.
bool DeleteFolderTree(const std::string& folder);
// Removes from folder the temporary files our atomic writes of the named
// targets leave behind when the program dies mid-write (base/TempName.h);
// nothing else. Returns how many were removed.
int RemoveLeftoverTempFiles(const std::string& folder, const std::vector<std::string>& targets);

// The user's application-data folder + "\Quorvex\Backlume\" (created when the
// shell can create the application-data folder). Empty on failure.
std::string BuildDataFolder(std::string* appDataOut = nullptr);
// Creates the data folder and records it when it does not exist yet.
void PrepareDataFolder(const std::string& appData, const std::string& dataFolder);
// The user's logon name (at most 256 characters); empty when unknown.
std::string LogonName();

int RunInitialSecurityMode();
int RunUninstallMode();

// Test seam: the machine key path (default "Software\Quorvex\Backlume").
void SetMachineKeyPathForTesting(const std::string& path);
// Test seam: runs after the uninstall has opened and checked a recorded
// folder and before it deletes anything in it.
void SetBeforeDeleteHookForTesting(std::function<void(const std::string&)> hook);
