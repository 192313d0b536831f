#include "ktr2avi/Verify.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ktr2avi/Channels.h"
#include "ktr2avi/FileSystem.h"
#include "ktr2avi/Join.h"
#include "ktr2avi/ReportEntries.h"
#include "ktr2avi/Sha256.h"
#include "transcoda/pipeline/Pipeline.h"

namespace {

// The framing the report's conversions read with; a report written before
// it said so gives it in its command line.
std::string FramingOf(const nlohmann::json& report) {
    if (report.contains("framing") && report["framing"].is_string()) return report["framing"];
    const nlohmann::json arguments = report.value("tool", nlohmann::json::object()).value("arguments", nlohmann::json::array());
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = arguments[i].is_string() ? arguments[i].get<std::string>() : "";
        if (word == "--framing" && i + 1 < arguments.size() && arguments[i + 1].is_string()) return arguments[i + 1];
        if (word.rfind("--framing=", 0) == 0) return word.substr(10);
    }
    return "probe";
}

// The pictures' digest of a recording as a conversion into `format` keeps them; "" when it cannot be read.
std::string PicturesDigest(const std::string& source, const std::string& format, const FramingChoice& framing) {
    const ProbeResult probe = ProbeRecording(source, framing);
    if (!probe.Recognised()) return "";
    Sha256 pictures;
    ConversionOptions options;
    if (const OutputFormat* output = FindOutputFormat(format)) options.output = output;
    options.onSlice = [&](size_t, const uint8_t* unit, size_t size) { pictures.AddUnit(unit, size); };
    const ConversionOutcome outcome = ConvertRecording(source, fs::NullDevice(), probe.format, options);
    return outcome.Complete() ? pictures.Hex() : "";
}

// Where a report's path leads now: a relative path from the folder the
// command ran in (else, for a report that does not say, the report's own
// folder); with a folder a copy went to, the same path below it, counted
// from the folder that held everything the report names.
class Locator {
public:
    Locator(const nlohmann::json& report, const std::string& reportPath, const std::string& copiedTo)
        : m_copiedTo(copiedTo) {
        m_ranIn = WorkingFolderOf(report);
        if (m_ranIn.empty()) m_ranIn = fs::Absolute(fs::FolderOf(reportPath));
        if (m_copiedTo.empty()) return;
        bool first = true;
        const auto take = [&](const nlohmann::json& entry, const char* key) {
            if (!entry.is_object() || !entry.contains(key)) return;
            const std::string folder = fs::FolderOf(Anchored(PathOf(entry, key)));
            m_root = first ? folder : CommonFolder(m_root, folder);
            first = false;
        };
        for (const nlohmann::json& entry : report.value("recordings", nlohmann::json::array())) {
            take(entry, "source");
            take(entry, "output");
        }
        for (const nlohmann::json& output : report.value("outputs", nlohmann::json::array())) {
            take(output, "output");
            for (const nlohmann::json& entry : output.value("recordings", nlohmann::json::array())) take(entry, "source");
        }
    }

    std::string Locate(const std::string& path) const {
        const std::string anchored = Anchored(path);
        if (m_copiedTo.empty()) return anchored;
        const std::string below = anchored.substr(std::min(anchored.size(), m_root.size()));
        return fs::Join(m_copiedTo, below.empty() || !fs::IsSeparator(below[0]) ? below : below.substr(1));
    }

private:
    std::string Anchored(const std::string& path) const { return fs::From(m_ranIn, path); }
    // The longest folder both lie in, whole parts only.
    static std::string CommonFolder(const std::string& a, const std::string& b) {
        size_t same = 0;
        while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
        const auto endsPart = [](const std::string& path, size_t at) { return at == path.size() || fs::IsSeparator(path[at]); };
        if (endsPart(a, same) && endsPart(b, same)) return a.substr(0, same);
        while (same > 0 && !fs::IsSeparator(a[same - 1])) --same;
        return a.substr(0, same > 1 ? same - 1 : same);
    }

    std::string m_copiedTo, m_ranIn, m_root;
};

class Checker {
public:
    Checker(Verified& verified, const Locator& locator) : m_verified(verified), m_locator(locator) {}
    std::string Locate(const nlohmann::json& entry, const char* key) const { return m_locator.Locate(PathOf(entry, key)); }

    // One recorded hash against the one taken now ("" when the file cannot be read).
    void Say(const std::string& path, const char* what, const std::string& recorded, const std::string& now) {
        const std::string shown = PathText(path);
        if (now.empty() && !fs::IsFile(path)) {
            ++m_verified.missing;
            std::printf("missing  %s (%s)\n", shown.c_str(), what);
        } else if (now == recorded) {
            ++m_verified.matching;
            std::printf("matches  %s (%s)\n", shown.c_str(), what);
        } else {
            ++m_verified.differing;
            std::printf("DIFFERS  %s (%s): the report has %s, the file gives %s\n", shown.c_str(), what, recorded.c_str(),
                        now.empty() ? "nothing it can read" : now.c_str());
        }
        std::fflush(stdout);
    }
    void File(const nlohmann::json& entry, const char* pathKey, const char* hashKey) {
        const std::string recorded = entry.value(hashKey, "");
        if (recorded.empty()) return;
        const std::string path = Locate(entry, pathKey);
        Say(path, hashKey, recorded, FileSha256(path));
    }

private:
    Verified& m_verified;
    const Locator& m_locator;
};

}  // namespace

bool VerifyReport(const std::string& path, const std::string& copiedTo, Verified& verified, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json report = nlohmann::json::parse(text.str(), nullptr, false);
    if (!file || report.is_discarded() || !report.is_object()) {
        problem = "cannot read the report " + path;
        return false;
    }
    FramingChoice framing;
    if (!ChooseFraming(FramingOf(report), framing)) ChooseFraming("probe", framing);
    const std::string format = report.value("format", "avi");
    const Locator locator(report, path, copiedTo);
    Checker checker(verified, locator);
    for (const nlohmann::json& entry : report.value("recordings", nlohmann::json::array())) {
        if (!entry.is_object()) continue;
        checker.File(entry, "source", "sha256");
        checker.File(entry, "output", "output_sha256");
        const std::string pictures = entry.value("pictures_sha256", "");
        if (!pictures.empty()) {
            const std::string source = checker.Locate(entry, "source");
            checker.Say(source, "pictures_sha256", pictures, PicturesDigest(source, format, framing));
        }
    }
    // A join's report: its outputs, and the recordings each was made of (the
    // pictures of a join are the output's: its SHA-256 covers them).
    for (const nlohmann::json& output : report.value("outputs", nlohmann::json::array())) {
        if (!output.is_object()) continue;
        checker.File(output, "output", "output_sha256");
        const nlohmann::json recordings = output.value("recordings", nlohmann::json::array());
        std::vector<std::string> sources;
        for (const nlohmann::json& entry : recordings) {
            if (!entry.is_object()) continue;
            checker.File(entry, "source", "sha256");
            sources.push_back(checker.Locate(entry, "source"));
        }
        const std::string pictures = output.value("pictures_sha256", "");
        if (pictures.empty() || sources.size() != recordings.size()) continue;
        // The join again, into nothing, as the report says it was made.
        JoinOptions join;
        if (const OutputFormat* made = FindOutputFormat(format)) join.output = made;
        join.framing = framing;
        join.clockOffsetMs = static_cast<int64_t>(std::llround(report.value("clock_offset_seconds", 0.0) * 1000.0));
        const nlohmann::json window = output.value("window", nlohmann::json::object());
        if (window.is_object() && window.contains("from")) ParseCivil(window.value("from", ""), join.window.fromMs);
        if (window.is_object() && window.contains("to")) ParseCivil(window.value("to", ""), join.window.toMs);
        std::string whole;
        std::vector<std::string> shares;
        const bool read = JoinedPicturesDigests(sources, join, whole, shares);
        checker.Say(checker.Locate(output, "output"), "pictures_sha256, its recordings joined again", pictures,
                    read ? whole : "");
        for (size_t i = 0; i < recordings.size(); ++i) {
            const std::string share = recordings[i].value("pictures_sha256", "");
            if (!share.empty()) checker.Say(sources[i], "pictures_sha256", share, read ? shares[i] : "");
        }
    }
    if (verified.matching + verified.differing + verified.missing == 0) {
        problem = "the report " + path + " holds no hashes (it was written without --hash)";
        return false;
    }
    return true;
}
