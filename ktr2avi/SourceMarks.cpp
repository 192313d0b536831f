#include "ktr2avi/SourceMarks.h"

#include <algorithm>
#include <fstream>

#include "ktr2avi/FileSystem.h"
#include "ktr2avi/Sha256.h"

namespace {

constexpr const char kOpening[] = "ktr2avi made this from ";
constexpr size_t kLookedAt = 64 * 1024;  // every container puts its padding in its first bytes

// A recording by its name, size and the digest of its first and last
// 64 KiB: the same bytes give the same words wherever they lie and whenever
// they were copied, so an output's bytes follow its recording's alone.
std::string Identity(const std::string& source) {
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0;
    const bool readable = fs::Stat(source, folder, size, modified) && !folder && size > 0;
    const std::string words = fs::FileName(source) + " (" + std::to_string(size) + " bytes";
    // (Nothing of a file that is not there, or of a pipe, whose reader would wait for its writer.)
    if (!readable) return words + ")";
    std::ifstream file(source, std::ios::binary);
    Sha256 ends;
    std::string block(kLookedAt, '\0');
    for (const uint64_t at : {uint64_t(0), size - std::min<uint64_t>(size, kLookedAt)}) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        file.read(&block[0], static_cast<std::streamsize>(block.size()));
        ends.Add(block.data(), static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
    }
    return words + ", its ends " + ends.Hex().substr(0, 16) + ")";
}

}  // namespace

std::string RecordingMark(const std::string& source) { return kOpening + Identity(source) + "\n"; }

std::string JoinMark(const std::string& channel, const std::vector<std::string>& sources) {
    Sha256 all;
    for (const std::string& source : sources) {
        const std::string identity = Identity(source) + "\n";
        all.Add(identity.data(), identity.size());
    }
    return kOpening + std::to_string(sources.size()) + " recordings of " + channel + " (" + all.Hex() + ")\n";
}

std::string MarkOf(const std::string& output) {
    std::ifstream file(output, std::ios::binary);
    std::string head(kLookedAt, '\0');
    file.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    const size_t at = head.find(kOpening);
    const size_t end = at == std::string::npos ? at : head.find('\n', at);
    return end == std::string::npos ? "" : head.substr(at, end + 1 - at);
}
