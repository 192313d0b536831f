#include "transcoda/containers/framings/learning/HeaderFields.h"

#include <algorithm>
#include <map>
#include <set>

#include "transcoda/containers/framings/learning/LearningLimits.h"

namespace learning {

namespace {

enum Class : int { kOther = 0, kPicture = 1, kExtended = 2 };

Class ClassOf(const StudiedFrame& frame) {
    return frame.extension < 0 ? kOther : frame.extension == 0 ? kPicture : kExtended;
}

bool Mostly(size_t agreeing, size_t all) { return all > 0 && agreeing >= kNearlyAll * all; }

// A column whose values part the frames' classes: how many frames its
// values misplace, and how many values it takes.
struct Parting {
    size_t column = 0;
    size_t misplaced = SIZE_MAX;
    size_t values = 0;
    std::map<uint8_t, Class> classes;
};

Parting PartingBy(const StudiedFrames& study, size_t column, bool pictureClassesAlike) {
    std::map<uint8_t, size_t[3]> counts;
    for (const StudiedFrame& frame : study.frames) {
        Class c = ClassOf(frame);
        if (pictureClassesAlike && c == kExtended) c = kPicture;
        ++counts[study.data[frame.start + column]][c];
    }
    Parting parting;
    parting.column = column;
    parting.values = counts.size();
    parting.misplaced = 0;
    std::set<Class> seen;
    for (auto& value : counts) {
        const size_t* n = value.second;
        const Class best = n[kOther] >= n[kPicture] && n[kOther] >= n[kExtended] ? kOther : n[kPicture] >= n[kExtended] ? kPicture : kExtended;
        parting.misplaced += n[0] + n[1] + n[2] - n[best];
        parting.classes[value.first] = best;
        seen.insert(best);
    }
    if (seen.size() < 2) parting.misplaced = SIZE_MAX;  // parts nothing
    return parting;
}

bool FirstFrameFits(const StudiedFrames& study, const Parting& parting, bool pictureClassesAlike) {
    const StudiedFrame& first = study.frames.front();
    Class c = ClassOf(first);
    if (pictureClassesAlike && c == kExtended) c = kPicture;
    const auto found = parting.classes.find(study.data[first.start + parting.column]);
    return found != parting.classes.end() && found->second == c;
}

// The best column to tell the frames apart by, within the header and off the length.
Parting BestParting(const StudiedFrames& study, bool pictureClassesAlike) {
    Parting best;
    for (size_t column = 0; column < study.header; ++column) {
        if (study.InLength(column)) continue;
        const Parting parting = PartingBy(study, column, pictureClassesAlike);
        if (parting.values > kMostKindValues || !Mostly(study.frames.size() - parting.misplaced, study.frames.size())) continue;
        if (parting.misplaced == SIZE_MAX || !FirstFrameFits(study, parting, pictureClassesAlike)) continue;
        if (parting.misplaced < best.misplaced || (parting.misplaced == best.misplaced && parting.values < best.values)) best = parting;
    }
    return best;
}

// A byte that reads each picture's extension (0 for a picture without one).
bool FindExtensionSize(const StudiedFrames& study, size_t& column) {
    for (size_t c = 0; c < study.header; ++c) {
        if (study.InLength(c)) continue;
        // Pictures with an extension and without: the byte reads each (the first are few).
        size_t pictures[2] = {}, agreeing[2] = {};
        for (const StudiedFrame& frame : study.frames) {
            if (frame.extension < 0) continue;
            const bool extended = frame.extension > 0;
            ++pictures[extended];
            // A payload opening with a three-byte code after an extension's zero was measured a byte short.
            const int value = study.data[frame.start + c];
            agreeing[extended] += value == frame.extension || (value == frame.extension + 1 && study.data[frame.payload] == 0);
        }
        if (pictures[1] > 0 && Mostly(agreeing[0], pictures[0]) && Mostly(agreeing[1], pictures[1])) {
            column = c;
            return true;
        }
    }
    return false;
}

// A bit of a byte set in the headers of pictures with an extension, clear in the others'.
bool FindKeyFlag(const StudiedFrames& study, size_t& column, uint8_t& bit) {
    for (size_t c = 0; c < study.header; ++c) {
        if (study.InLength(c)) continue;
        for (uint8_t b = 0; b < 8; ++b) {
            size_t pictures[2] = {}, agreeing[2] = {};
            for (const StudiedFrame& frame : study.frames) {
                if (frame.extension < 0) continue;
                const bool extended = frame.extension > 0;
                ++pictures[extended];
                agreeing[extended] += ((study.data[frame.start + c] >> b & 1) != 0) == extended;
            }
            if (pictures[1] > 0 && Mostly(agreeing[0], pictures[0]) && Mostly(agreeing[1], pictures[1])) {
                column = c, bit = b;
                return true;
            }
        }
    }
    return false;
}

// A byte of values 0 to 3 that reads the zeros a picture's payload ends with.
bool FindPadding(const StudiedFrames& study, size_t& column) {
    for (size_t c = 0; c < study.header; ++c) {
        if (study.InLength(c)) continue;
        size_t pictures = 0, agreeing = 0, padded = 0;
        for (const StudiedFrame& frame : study.frames) {
            if (frame.extension < 0) continue;
            // A picture's last byte is never zero: the zeros after it are the padding.
            size_t zeros = 0;
            while (zeros < 4 && frame.end - zeros > frame.payload && study.data[frame.end - zeros - 1] == 0) ++zeros;
            if (zeros == 4) continue;
            ++pictures;
            const uint8_t value = study.data[frame.start + c];
            padded += value > 0;
            agreeing += value == zeros;
        }
        if (padded > 0 && Mostly(agreeing, pictures)) {
            column = c;
            return true;
        }
    }
    return false;
}

bool IsText(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if ((bytes[i] < 0x20 || bytes[i] > 0x7E) && bytes[i] != '\r' && bytes[i] != '\n') return false;
    return size > 0;
}

uint64_t Read16(const uint8_t* at, bool bigEndian) { return bigEndian ? at[0] << 8 | at[1] : at[1] << 8 | at[0]; }

// Bytes every block opens with before its samples: constant bytes, then a
// 16-bit count of the bytes (or 16-bit samples) after it.
size_t SoundPrefix(const StudiedFrames& study, const std::vector<const StudiedFrame*>& blocks) {
    for (size_t constant = 0; constant + 2 <= 4; ++constant) {
        for (int order = 0; order < 2; ++order) {
            size_t agreeing = 0;
            for (const StudiedFrame* block : blocks) {
                const uint8_t* at = study.data + block->payload;
                const size_t size = block->end - block->payload;
                if (size < constant + 2) continue;
                bool same = true;
                for (size_t i = 0; i < constant; ++i) same = same && at[i] == study.data[blocks.front()->payload + i];
                const uint64_t count = Read16(at + constant, order == 1);
                const size_t rest = size - constant - 2;
                // The block may end in the padding of a length in words.
                const bool counts = (count <= rest && rest - count < 4) || (2 * count <= rest && rest - 2 * count < 4);
                agreeing += same && counts && count > 0;
            }
            if (Mostly(agreeing, blocks.size())) return constant + 2;
        }
    }
    return 0;
}

// Where ADTS frames begin in every block, or -1.
int AdtsAt(const StudiedFrames& study, const std::vector<const StudiedFrame*>& blocks) {
    std::map<size_t, size_t> places;
    for (const StudiedFrame* block : blocks) {
        for (size_t at = block->payload; at + 2 <= block->end && at <= block->payload + kLongestSoundPrefix; ++at) {
            if (study.data[at] == 0xFF && (study.data[at + 1] & 0xF6) == 0xF0) {
                ++places[at - block->payload];
                break;
            }
        }
    }
    for (const auto& place : places)
        if (Mostly(place.second, blocks.size())) return static_cast<int>(place.first);
    return -1;
}

}  // namespace

bool LearnHeaderFields(const StudiedFrames& study, const LengthChain& chain, FramingRow& row) {
    if (study.frames.empty()) return false;
    size_t pictures = 0, extended = 0;
    for (const StudiedFrame& frame : study.frames) {
        pictures += frame.extension >= 0;
        extended += frame.extension > 0;
    }
    KindRow base;
    base.header = static_cast<uint8_t>(study.header);
    base.length = Field(static_cast<uint8_t>(study.lengthAt), chain.width, chain.bigEndian);
    base.lengthUnit = chain.unit;
    base.lengthAdds = chain.adds;  // from header to header, as from field to field
    size_t column = 0;
    if (chain.unit > 1 && FindPadding(study, column)) base.pad = Field(static_cast<uint8_t>(column), 1);
    bool extensionByByte = extended > 0 && FindExtensionSize(study, column);
    if (extensionByByte) {
        base.extension = Field(static_cast<uint8_t>(column), 1);
        size_t added = 0;
        for (const StudiedFrame& frame : study.frames) added += frame.extension > 0 && frame.extensionAdded;
        base.extensionCounted = 2 * added < extended;
    }
    // The kind: a byte that parts every class; else one that parts pictures
    // from the rest, with a flag for the pictures that carry an extension.
    Parting kind = BestParting(study, extensionByByte);
    bool byFlag = false;
    size_t flagColumn = 0;
    uint8_t flagBit = 0;
    if (kind.misplaced == SIZE_MAX && extended > 0 && !extensionByByte) {
        kind = BestParting(study, true);
        byFlag = FindKeyFlag(study, flagColumn, flagBit);
        if (!byFlag) return false;  // pictures with and without an extension, and nothing to tell which
    }
    row.kindCount = 0;
    if (kind.misplaced == SIZE_MAX) {
        // One kind: what a frame carries is told by its payload.
        if (extended > 0 && !extensionByByte && !byFlag) return false;
        row.kinds[0] = base;
        row.kinds[0].carries = Carries::ByContent;
        row.kindCount = 1;
        return pictures > 0;
    }
    row.kind = Field(static_cast<uint8_t>(kind.column), 1);
    if (byFlag) {
        row.keyFlag = Field(static_cast<uint8_t>(flagColumn), 1);
        row.keyFlagBit = flagBit;
    }
    // Each value's frames, by the value the row reads (the flag included).
    std::map<uint32_t, std::vector<const StudiedFrame*>> byValue;
    for (const StudiedFrame& frame : study.frames) {
        uint32_t value = study.data[frame.start + kind.column];
        if (byFlag && (study.data[frame.start + flagColumn] >> flagBit & 1) != 0) value += kKeyFlagValue;
        byValue[value].push_back(&frame);
    }
    size_t pictureCount = pictures;
    const StudiedFrame* soundKindFirst = nullptr;
    size_t soundBytes = 0;
    for (auto& entry : byValue) {
        const std::vector<const StudiedFrame*>& frames = entry.second;
        if (row.kindCount == kMostKinds) break;
        KindRow k = base;
        k.value = entry.first;
        std::map<int, size_t> extensions;
        size_t added = 0;
        for (const StudiedFrame* frame : frames) {
            ++extensions[frame->extension];
            added += frame->extensionAdded;
        }
        const auto commonest = std::max_element(extensions.begin(), extensions.end(),
                                                [](const std::pair<const int, size_t>& a, const std::pair<const int, size_t>& b) { return a.second < b.second; });
        if (commonest->first >= 0) {
            k.carries = commonest->first > 0 ? Carries::KeyPicture : Carries::Picture;
            if (commonest->first > 0 && !extensionByByte) {
                k.header = static_cast<uint8_t>(study.header + commonest->first);
                if (2 * added >= frames.size()) k.lengthAdds += commonest->first;
            }
        } else {
            // Sound or data, by what the bytes are.
            size_t bytes = 0, text = 0;
            for (const StudiedFrame* frame : frames) {
                bytes += frame->end - frame->payload;
                text += IsText(study.data + frame->payload, frame->end - frame->payload);
            }
            const int adts = AdtsAt(study, frames);
            const bool sound = !Mostly(text, frames.size()) &&
                               (adts >= 0 || static_cast<double>(bytes) >= kSoundBytesAPicture * static_cast<double>(std::max<size_t>(pictureCount, 1)));
            k.carries = sound ? Carries::Sound : Carries::Data;
            if (sound) {
                k.payloadSkip = static_cast<uint8_t>(adts >= 0 ? adts : SoundPrefix(study, frames));
                if (bytes > soundBytes) soundBytes = bytes, soundKindFirst = frames.front();
            }
        }
        row.kinds[row.kindCount++] = k;
    }
    // One kind of sound: the one that carries the most, the rest are data.
    for (size_t i = 0; i < row.kindCount; ++i) {
        KindRow& k = row.kinds[i];
        if (k.carries != Carries::Sound || soundKindFirst == nullptr) continue;
        const std::vector<const StudiedFrame*>& frames = byValue[k.value];
        if (frames.front() != soundKindFirst) k.carries = Carries::Data;
    }
    return pictures > 0;
}

}  // namespace learning
