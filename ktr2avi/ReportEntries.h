// What every report of ktr2avi carries the same way: the tool that wrote it,
// and paths, kept so that each leads back to its file whatever its bytes.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The tool's name, version and the command's arguments.
nlohmann::json ToolEntry(const std::vector<std::string>& arguments);
// A path as people read it (UTF-8; a name in GBK decoded).
std::string PathText(const std::string& path);
// entry[key] = the path as people read it, and where that would not lead
// back to the file (a name that is not UTF-8), entry[key + "_escaped"]: its
// bytes, %XX for each byte outside printable ASCII and for '%'.
void PutPath(nlohmann::json& entry, const std::string& key, const std::string& path);
// The path a report's entry[key] leads back to.
std::string PathOf(const nlohmann::json& entry, const std::string& key);
// Where the report's command ran, which its relative paths lead from ("" for a report that does not say).
std::string WorkingFolderOf(const nlohmann::json& report);
