// What the deploy workers run and remove on the system: a package's batch script through the command
// interpreter, a program from a package, and a product folder with everything in it. Paths are Windows
// paths in UTF-8; every start goes through the platform's shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::deploy {

// How long a batch script or a program from a package may run before the worker goes on without it (it is
// left running).
inline constexpr std::uint32_t kScriptWaitMs = 180000;

// The parameters "cmd.exe" gets for a batch script: "/c ", then the script in double quotes and the
// arguments, all in one more pair of double quotes (cmd drops the outer pair and keeps the script's).
std::string BatchScriptParameters(std::string_view script, std::string_view arguments);

// Runs "cmd.exe" (verb "open", hidden) with BatchScriptParameters and waits up to kScriptWaitMs. The exit
// code; 259 (still active) when the script is still running; -1 when it could not be started.
int RunBatchScript(std::string_view script, std::string_view arguments);
// The same for a program, started directly.
int RunProgram(std::string_view program, std::string_view arguments);

// Folders that DeleteFolder never deletes, whatever a registry value or a configuration says: a path
// that names no drive of this system, a drive root and the folders directly on it, the known folders
// (program files of both views, common files, ProgramData, profiles, desktops, start menus, application
// data, the temporary folder) with every folder above them, the users' profile folders, and the Windows
// folder with everything in it. Judged on the path with its links resolved.
bool IsProtectedFolder(std::string_view path);

// Deletes a folder (or a file) with everything in it; links inside are removed, never followed. A
// protected folder is refused and logged. When the path is still there after the delete, the command
// interpreter's "rmdir /s/q" is started on it (not waited for) and the removal is tried again up to 11
// times, 300 ms apart, until the path is gone.
void DeleteFolder(std::string_view path);

}  // namespace orvo::deploy
