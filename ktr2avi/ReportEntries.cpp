/*
 * Puts paths into JSON reports and gets them back byte for byte. PutPath stores the readable text
 * under the key and, where that text would lose bytes, an escaped copy beside it; PathOf prefers
 * the copy. ToolEntry and WorkingFolderOf use this pair for the folder the command ran in.
 */
#include "ktr2avi/ReportEntries.h"

#include "ktr2avi/Console.h"
#include "ktr2avi/FileSystem.h"
#include "version.h"

nlohmann::json ToolEntry(const std::vector<std::string>& arguments) {
    nlohmann::json words = nlohmann::json::array();
    for (const std::string& argument : arguments) words.push_back(PathText(argument));
    nlohmann::json tool = {{"name", "ktr2avi"}, {"version", REELPORT_VERSION_TEXT}, {"arguments", words}};
    // Where the command ran: the report's relative paths lead from there.
    PutPath(tool, "working_folder", fs::Absolute("."));
    return tool;
}

std::string PathText(const std::string& path) { return console::ToUtf8(path); }

void PutPath(nlohmann::json& entry, const std::string& key, const std::string& path) {
    entry[key] = PathText(path);
    const std::string escaped = console::EscapedWhereNotText(path);
    if (!escaped.empty()) entry[key + "_escaped"] = escaped;
}

namespace {

int HexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::string WorkingFolderOf(const nlohmann::json& report) {
    const auto tool = report.find("tool");
    // Without the is_object test, value() in PathOf would throw on a "tool" of another type.
    return tool != report.end() && tool->is_object() ? PathOf(*tool, "working_folder") : "";
}

std::string PathOf(const nlohmann::json& entry, const std::string& key) {
    const auto escaped = entry.find(key + "_escaped");
    if (escaped == entry.end() || !escaped->is_string()) return entry.value(key, "");
    const std::string text = *escaped;
    std::string bytes;
    for (size_t at = 0; at < text.size(); ++at) {
        // "%C4" becomes the one byte 12 * 16 + 4 = 196. A '%' without two hex digits after it is
        // copied as it stands.
        if (text[at] == '%' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}
