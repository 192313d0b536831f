/*
 * Turns a chain's frames, placed by their length fields, into frames placed by their headers, with
 * payload bounds and picture marks.
 */
#include "transcoda/containers/framings/learning/StudiedFrames.h"

namespace learning {

StudiedFrames StudyFrames(const MediaMap& media, const FollowedChain& chain, const FrameEdges& edges) {
    StudiedFrames study;
    study.data = media.Data();
    study.lengthAt = edges.beforeField;
    study.lengthWidth = chain.chain.width;
    study.header = edges.beforeField + chain.chain.toPayload;
    study.trailer = edges.trailer;
    study.delimiters = media.HasDelimiters();
    for (const ChainFrame& frame : chain.frames) {
        // Such a header would begin before the data, and the unsigned subtraction below would
        // wrap.
        if (frame.next > media.Size() || frame.field < edges.beforeField) continue;
        StudiedFrame studied;
        studied.start = frame.field - edges.beforeField;
        studied.next = frame.next - edges.beforeField;
        studied.extension = frame.extension;
        studied.extensionAdded = frame.extensionAdded;
        // Field 100, 4 bytes before it, toPayload 8, extension 2: start 96, header 12, payload
        // 110.
        studied.payload = studied.start + study.header + (frame.extension > 0 ? frame.extension : 0);
        const size_t tail = frame.next >= edges.run ? frame.next - edges.run : 0;
        // A run longer than the frame's remainder leaves an empty payload, never a negative one.
        studied.end = tail > studied.payload ? tail : studied.payload;
        studied.delimited = frame.extension >= 0 && media.DelimiterAt(studied.payload);
        study.frames.push_back(studied);
    }
    return study;
}

}  // namespace learning
