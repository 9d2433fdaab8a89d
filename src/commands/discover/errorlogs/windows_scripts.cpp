/*
 * Builds the PowerShell text for collecting and for listing. Both scripts start with the same
 * folder search and then pick the newest folder by its last write time. The collect script frames
 * its output with token-bearing markers for a program to read, while the list script prints plain
 * text for people.
 */
#include "commands/discover/errorlogs/windows_scripts.hpp"

#include "commands/discover/errorlogs/marked_output.hpp"
#include "net/winrm/encoding.hpp"

namespace discover::errorlogs {
namespace {

// Steps shared by both scripts: no error stops or prints anything, and the
// discovery folders directly under the base and up to two levels under
// C:\Users, each once.
std::string findFolders(const std::string& base) {
  // PsLiteral turns the base into a PowerShell literal. A base under C:\Users can be found by both
  // searches, hence the unique sort by full name; the @() around it keeps $dirs an array, so that
  // Count and indexing also work for a single folder.
  return "$ErrorActionPreference = 'SilentlyContinue'\n"
         "$base = " + net::winrm::PsLiteral(base) + "\n"
         "$dirs = @()\n"
         "$dirs += @(Get-ChildItem -LiteralPath $base -Directory -Force -Filter '.kv-dis-*')\n"
         "$dirs += @(Get-ChildItem -LiteralPath 'C:\\Users' -Directory -Force -Recurse -Depth 2 -Filter '.kv-dis-*')\n"
         "$dirs = @($dirs | Where-Object { $_ } | Sort-Object -Property FullName -Unique)\n";
}

}  // namespace

// A missing folder is reported by a marker and exit code 0, so the reader and not the exit code
// tells it apart. The tail applies to each file: with 200, three long files give up to 600 lines
// plus their markers.
std::string windowsCollectScript(const std::string& discoveryBase, int64_t tail, const std::string& token) {
  return findFolders(discoveryBase) +
         "if ($dirs.Count -eq 0) { Write-Output '" + noFolderMarker(token) + "'; exit 0 }\n"
         "$newest = $dirs | Sort-Object -Property LastWriteTime -Descending | Select-Object -First 1\n"
         "Write-Output ('" + markerStart("KVFOLDER", token) + "' + $newest.FullName + '===')\n"
         "Get-ChildItem -LiteralPath $newest.FullName -File -Force -Recurse |\n"
         "  Where-Object { $_.Extension -ieq '.log' -or $_.Extension -ieq '.txt' } |\n"
         "  ForEach-Object {\n"
         "    Write-Output ('" + markerStart("KVFILE", token) + "' + $_.FullName + '===')\n"
         "    Get-Content -LiteralPath $_.FullName -Tail " + std::to_string(tail) + "\n"
         "  }\n";
}

std::string windowsListScript(const std::string& discoveryBase) {
  // Sizes are right-aligned in ten columns, so 512 is printed after seven spaces.
  return findFolders(discoveryBase) +
         "Write-Output ('base: ' + $base)\n"
         "if ($dirs.Count -eq 0) { Write-Output 'no .kv-dis-* folder found under base or C:\\Users'; exit 0 }\n"
         "$sorted = @($dirs | Sort-Object -Property LastWriteTime -Descending)\n"
         "foreach ($d in $sorted) { Write-Output ('  folder: ' + $d.FullName + '   (' + $d.LastWriteTime + ')') }\n"
         "$newest = $sorted[0]\n"
         "Write-Output ('newest: ' + $newest.FullName)\n"
         "Write-Output 'files under newest folder:'\n"
         "Get-ChildItem -LiteralPath $newest.FullName -File -Force -Recurse |\n"
         "  ForEach-Object { Write-Output ('    ' + ('{0,10}' -f $_.Length) + ' bytes  ' + $_.FullName) }\n";
}

}  // namespace discover::errorlogs
