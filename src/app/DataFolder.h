#pragma once
// The machine-wide record of every user's data folder
// (HKEY_LOCAL_MACHINE\Software\Quorvex\Backlume\AppData) and the two
// maintenance modes that work on it.
#include <string>

void RecordDataFolder(const std::string& folder);
// Deletes everything inside folder; the folder itself stays. Never follows a
// junction or symbolic link: the link itself is removed, not its target.
// False only when the folder's contents cannot be listed.
bool DeleteFolderTree(const std::string& folder);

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
